#include "app/desktop/UiBatch.h"

#include <algorithm>

namespace dl::desktop {

void UiBatch::Build(std::span<const UiMesh* const> meshes, float whiteU, float whiteV) {
    std::size_t used = 0; // groups in use this frame; the rest keep their capacity
    const auto plain = [&](const UiVertex& v) { return v.u == whiteU && v.v == whiteV; };
    const auto overlaps = [](const Box& a, const Box& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (const UiMesh* mesh : meshes) {
        if (!mesh)
            continue;
        const auto& v = mesh->Vertices();
        for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
            const bool textured = !(plain(v[i]) && plain(v[i + 1]) && plain(v[i + 2]));
            const Box box{std::min({v[i].x, v[i + 1].x, v[i + 2].x}),
                          std::min({v[i].y, v[i + 1].y, v[i + 2].y}),
                          std::max({v[i].x, v[i + 1].x, v[i + 2].x}),
                          std::max({v[i].y, v[i + 1].y, v[i + 2].y})};
            std::size_t into = used; // a new group, unless an open one can take it
            if (used > 0 && textured_[used - 1] == textured) {
                into = used - 1;
            } else if (used > 1 && textured_[used - 2] == textured) {
                // The group before the last has this kind: the triangle may join it if nothing
                // in the last group, which it would now go under, overlaps it.
                const auto& last = boxes_[used - 1];
                if (std::none_of(last.begin(), last.end(),
                                 [&](const Box& b) { return overlaps(b, box); }))
                    into = used - 2;
            }
            if (into == used) {
                if (groups_.size() <= used) {
                    groups_.emplace_back();
                    boxes_.emplace_back();
                    textured_.push_back(textured);
                }
                groups_[used].clear();
                boxes_[used].clear();
                textured_[used] = textured;
                ++used;
            }
            groups_[into].insert(groups_[into].end(), &v[i], &v[i] + 3);
            boxes_[into].push_back(box);
        }
    }
    vertices_.clear();
    runs_.clear();
    for (std::size_t g = 0; g < used; ++g) {
        runs_.push_back({vertices_.size(), groups_[g].size(), textured_[g]});
        vertices_.insert(vertices_.end(), groups_[g].begin(), groups_[g].end());
    }
}

} // namespace dl::desktop
