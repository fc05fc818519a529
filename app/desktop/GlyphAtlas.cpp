#include "app/desktop/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/desktop/Utf8.h"

namespace dl::desktop {

struct GlyphAtlas::Library {
    FT_Library ft = nullptr;
    ~Library() {
        if (ft)
            FT_Done_FreeType(ft);
    }
};

namespace {

constexpr int kPadding = 1; // texels between glyphs, so linear filtering never bleeds
constexpr int kWhiteSize = 4;

FT_Face AsFace(void* face) {
    return static_cast<FT_Face>(face);
}

std::uint64_t Key(char32_t codePoint, int pixels) {
    return (static_cast<std::uint64_t>(pixels) << 32) | codePoint;
}

} // namespace

GlyphAtlas::GlyphAtlas() : library_(std::make_unique<Library>()) {
    pixels_.assign(static_cast<std::size_t>(kSize) * kSize, 0);
    Clear();
}

GlyphAtlas::~GlyphAtlas() {
    if (face_)
        FT_Done_Face(AsFace(face_));
}

int GlyphAtlas::ClampPixels(float pixels) {
    if (!std::isfinite(pixels))
        return kMinPixels;
    return std::clamp(static_cast<int>(std::lround(pixels)), kMinPixels, kMaxPixels);
}

bool GlyphAtlas::Open(const std::string& fontFile, std::string& error) {
    if (!library_->ft && FT_Init_FreeType(&library_->ft) != 0) {
        error = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr;
    if (fontFile.empty() || FT_New_Face(library_->ft, fontFile.c_str(), 0, &face) != 0) {
        error = "cannot read the font file '" + fontFile + "'";
        return false;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        error = "'" + fontFile + "' is not a scalable font";
        return false;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (face_)
        FT_Done_Face(AsFace(face_));
    face_ = face;
    sizeSet_ = 0;
    Clear();
    return true;
}

void GlyphAtlas::Clear() {
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    glyphs_.clear();
    // The white block at the top-left corner, then the disc beside it.
    for (int y = 0; y < kWhiteSize; ++y)
        std::memset(&pixels_[static_cast<std::size_t>(y) * kSize], 255, kWhiteSize);
    whiteU_ = whiteV_ = (kWhiteSize * 0.5f) / kSize;
    const int discX = kWhiteSize + kPadding * 2;
    const float r = kDiscSize * 0.5f;
    for (int y = 0; y < kDiscSize; ++y)
        for (int x = 0; x < kDiscSize; ++x) {
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            const float coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            pixels_[static_cast<std::size_t>(y) * kSize + discX + x] =
                static_cast<std::uint8_t>(coverage * 255.0f);
        }
    disc_[0] = static_cast<float>(discX) / kSize;
    disc_[1] = 0;
    disc_[2] = static_cast<float>(discX + kDiscSize) / kSize;
    disc_[3] = static_cast<float>(kDiscSize) / kSize;
    shelfX_ = discX + kDiscSize + kPadding;
    shelfY_ = 0;
    shelfHeight_ = kDiscSize + kPadding;
    ++generation_;
}

bool GlyphAtlas::Place(int width, int height, int& x, int& y) {
    if (width + kPadding > kSize || height + kPadding > kSize)
        return false;
    if (shelfX_ + width + kPadding > kSize) {
        shelfY_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + kPadding > kSize)
        return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += width + kPadding;
    shelfHeight_ = std::max(shelfHeight_, height + kPadding);
    return true;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t codePoint, int pixels) {
    static const Glyph kNone{};
    pixels = std::clamp(pixels, kMinPixels, kMaxPixels);
    if (!face_)
        return kNone;
    const std::uint64_t key = Key(codePoint, pixels);
    if (auto it = glyphs_.find(key); it != glyphs_.end())
        return it->second;
    FT_Face face = AsFace(face_);
    if (sizeSet_ != pixels) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        sizeSet_ = pixels;
    }
    Glyph g;
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0 &&
        FT_Load_Glyph(face, 0, FT_LOAD_RENDER) != 0)
        return glyphs_.emplace(key, g).first->second;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    if (g.width > 0 && g.height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        int x = 0, y = 0;
        if (!Place(g.width, g.height, x, y)) {
            // Full: start over. Glyphs handed out before stay valid only until the next upload,
            // which is why a frame built across a reset is built again.
            Clear();
            ++resets_;
            sizeSet_ = 0;
            return Get(codePoint, pixels);
        }
        for (int row = 0; row < g.height; ++row)
            std::memcpy(&pixels_[static_cast<std::size_t>(y + row) * kSize + x],
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch,
                        static_cast<std::size_t>(g.width));
        g.u0 = static_cast<float>(x) / kSize;
        g.v0 = static_cast<float>(y) / kSize;
        g.u1 = static_cast<float>(x + g.width) / kSize;
        g.v1 = static_cast<float>(y + g.height) / kSize;
        ++generation_;
    } else {
        g.width = g.height = 0;
    }
    return glyphs_.emplace(key, g).first->second;
}

GlyphAtlas::Metrics GlyphAtlas::FaceMetrics(int pixels) {
    pixels = std::clamp(pixels, kMinPixels, kMaxPixels);
    if (!face_)
        return {};
    if (auto it = faceMetrics_.find(pixels); it != faceMetrics_.end())
        return it->second;
    FT_Face face = AsFace(face_);
    if (sizeSet_ != pixels) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        sizeSet_ = pixels;
    }
    Metrics m;
    m.ascent = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    m.descent = -static_cast<float>(face->size->metrics.descender) / 64.0f;
    m.lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
    faceMetrics_[pixels] = m;
    return m;
}

GlyphAtlas::Metrics GlyphAtlas::Measure(std::string_view utf8, int pixels) {
    Metrics m = FaceMetrics(pixels);
    float pen = 0;
    for (std::size_t i = 0; i < utf8.size();)
        pen += Get(NextCodePoint(utf8, i), pixels).advance;
    m.width = pen;
    return m;
}

} // namespace dl::desktop
