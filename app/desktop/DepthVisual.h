#pragma once
// The X visual the window is made with. X's own choice for a window with a depth buffer is the
// deepest depth buffer on offer, which a software renderer pays for in every pixel it draws; the
// game asks for none (it draws far to near), or for a shallow one when asked to draw with one.

namespace dl::desktop {

// The visual id of a double-buffered 8-bit RGB frame with a depth buffer of exactly
// `depthBits` (0: none) and nothing else (no stencil, alpha or multisampling) on the X display
// SDL talks to; 0 when there is none, no X display, or the game was built without X.
[[nodiscard]] unsigned long PlainVisual(int depthBits);

} // namespace dl::desktop
