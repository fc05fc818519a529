#pragma once
// The interface's glyphs: FreeType renders each code point at each pixel size once into one
// luminance-and-alpha texture, which the renderer uploads whenever it changes, so a whole
// screen of text is a few hundred textured quads from one texture. A glyph can come with its
// drop shadow drawn in (black, a few pixels to the right and below), so shadowed text costs
// one quad a glyph, not two: where the shadow shows alone the texel is black, where the glyph
// covers it the vertex colour. The atlas also keeps a white block (for plain rectangles) and a
// soft disc (for rounded corners), so every interface quad maps into the same texture (the
// renderer draws the white ones without it: see UiBatch).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dl::desktop {

// A drop shadow drawn into a glyph: black at `alpha` under the glyph moved `offset` pixels
// right and down (none when either is 0). The glyph's bitmap grows by the offset to the right
// and below; its pen position and advance stay.
struct TextShadow {
    int offset = 0;
    float alpha = 0;
};

class GlyphAtlas {
public:
    static constexpr int kSize = 2048; // texels per side
    static constexpr int kMinPixels = 6;
    static constexpr int kMaxPixels = 240;
    static constexpr int kDiscSize = 64; // the rounded-corner disc, texels across

    GlyphAtlas();
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Loads a font file; false with the reason in `error` (the atlas then draws no text).
    bool Open(const std::string& fontFile, std::string& error);
    [[nodiscard]] bool IsOpen() const { return face_ != nullptr; }

    struct Glyph {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // texture coordinates, v down the texture
        int width = 0, height = 0;            // texels (0 for blank glyphs such as the space)
        int left = 0, top = 0;                // from the pen to the bitmap's left and top edges
        float advance = 0;                    // pixels to the next pen position
    };
    static constexpr int kMaxShadow = 8; // TextShadow::offset, pixels

    // The glyph of `codePoint` at a pixel size (clamped to [kMinPixels, kMaxPixels]) with its
    // shadow (offset clamped to kMaxShadow), rendered on first use. A code point the font
    // lacks draws as the font's missing-glyph box.
    const Glyph& Get(char32_t codePoint, int pixels, TextShadow shadow = {});

    struct Metrics {
        float width = 0;      // pixels, the pen's travel over the text
        float ascent = 0;     // above the baseline
        float descent = 0;    // below it (positive)
        float lineHeight = 0; // from one baseline to the next
    };
    // The extent of one line of UTF-8 text at a pixel size (clamped as above).
    [[nodiscard]] Metrics Measure(std::string_view utf8, int pixels);
    // Ascent, descent and line height of the face alone.
    [[nodiscard]] Metrics FaceMetrics(int pixels);

    [[nodiscard]] static int ClampPixels(float pixels);

    // The texture: kSize x kSize texels of two bytes, luminance then alpha (coverage), row 0
    // at the top. The vertex colour is multiplied by both.
    static constexpr int kTexelBytes = 2;
    [[nodiscard]] const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
    // Changes whenever Pixels() does, so the renderer uploads only then.
    [[nodiscard]] std::uint64_t Generation() const { return generation_; }
    // How many times the atlas filled up and started over (every cached glyph went); a frame
    // built across a reset is built again.
    [[nodiscard]] int Resets() const { return resets_; }

    // The centre of the white block, and the disc's square (u0, v0, u1, v1).
    [[nodiscard]] float WhiteU() const { return whiteU_; }
    [[nodiscard]] float WhiteV() const { return whiteV_; }
    [[nodiscard]] const float* Disc() const { return disc_; }

private:
    void Clear();
    bool Place(int width, int height, int& x, int& y);
    std::uint8_t* Texel(int x, int y);

    struct Library;
    std::unique_ptr<Library> library_;
    void* face_ = nullptr; // FT_Face, kept opaque so this header needs no FreeType
    std::vector<std::uint8_t> pixels_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::unordered_map<int, Metrics> faceMetrics_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::uint64_t generation_ = 1;
    int resets_ = 0;
    int sizeSet_ = 0; // the pixel size the face is set to
    float whiteU_ = 0, whiteV_ = 0;
    float disc_[4] = {};
};

} // namespace dl::desktop
