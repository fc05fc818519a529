#pragma once
// The X visual the window is made with. X's own choice for a window with a depth buffer is the
// deepest depth buffer on offer, which a software renderer pays for in every pixel it clears and
// tests; this one asks for the shallowest that holds the track.

namespace dl::desktop {

// The visual id of a double-buffered 8-bit RGB frame with a 16-bit depth buffer and nothing else
// (no stencil, alpha or multisampling) on the X display SDL talks to; 0 when there is none, no
// X display, or the game was built without X.
[[nodiscard]] unsigned long ShallowDepthVisual();

} // namespace dl::desktop
