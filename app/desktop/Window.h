#pragma once
// The game's window: an SDL2 window with an OpenGL context, its events turned into the input
// mapper's device events, the frame pacing, and screenshots of the picture. The only part of
// the game (with Renderer and AudioOut) that knows there is a window.
#include <memory>
#include <optional>
#include <string>

#include "app/desktop/FramePacing.h"

struct SDL_Window;
typedef struct _SDL_GameController SDL_GameController;

namespace dl::desktop {

class InputMapper;
struct Options;

class Window {
public:
    // Opens the window (and SDL's video, events and gamepads); empty with the reason in `error`
    // when there is no display or no OpenGL.
    [[nodiscard]] static std::unique_ptr<Window> Open(const Options& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    struct Events {
        bool closeRequested = false;
        std::optional<bool> focus; // the last focus change of this batch
        std::string text;          // typed while text entry is on (UTF-8)
        int erased = 0;            // backspaces typed while text entry is on
    };
    // On: typing produces text for a screen's keyboard (Events::text, Events::erased), and the
    // keys that type are not handed to the input mapper, so they do not act as game keys.
    void SetTextEntry(bool on);
    // Hands every pending event to the mapper; window-level ones come back.
    Events Poll(InputMapper& mapper);

    [[nodiscard]] int WindowWidth() const;
    [[nodiscard]] int WindowHeight() const;
    [[nodiscard]] int DrawableWidth() const;
    [[nodiscard]] int DrawableHeight() const;
    // Hz, 0 when the display does not say.
    [[nodiscard]] double RefreshRate() const;

    // Follows what the game asks of the display; a swap interval the driver refuses turns
    // into sleeping to the same rate.
    void SetPacing(Pacing pacing);
    // Shows the frame, then sleeps if the pacing asks for a longer frame.
    void Present();
    // Writes the picture drawn so far (before Present): PNG for a ".png" name, else BMP.
    bool SaveScreenshot(const std::string& path, std::string& error) const;

    void ToggleFullscreen();

private:
    Window() = default;
    void OpenGamepad(int index);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    SDL_GameController* pad_ = nullptr;
    bool textEntry_ = false;
    Pacing asked_{-1, 0};
    Pacing used_{};
    unsigned long long lastPresent_ = 0; // performance counter
    int windowedW_ = 0, windowedH_ = 0;  // the size to go back to from full screen
};

} // namespace dl::desktop
