#pragma once
// Engine-internal: what the file readers need from the background writer.
#include <string>

namespace dl::files::detail {

// Waits until no background write to `path` asked for so far is queued or under way. Returns at
// once on the writer thread itself, and when nothing is pending.
void AwaitWritesTo(const std::string& path);

} // namespace dl::files::detail
