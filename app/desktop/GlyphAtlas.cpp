/*
 * Renders glyphs through FreeType on first request and packs them into one texture, row by row.
 * Get looks in the cache, and on a miss it renders, finds room with Place, writes the texels and
 * raises the generation count. When no room is left, everything is cleared and the glyph is
 * requested again. Clear also redraws the white block and the disc, so they are present after
 * every restart. Get and FaceMetrics share the face's current size through sizeSet_, which must
 * match what FreeType was last told.
 */
#include "app/desktop/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "app/desktop/Utf8.h"

namespace dl::desktop {

// Members are destroyed after the atlas's destructor body has run, so the face is released there
// before this closes the library that owns it.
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

// A code point takes 21 bits, a size 8, a shadow's offset 4 and its alpha 8.
std::uint64_t Key(char32_t codePoint, int pixels, int offset, int alpha) {
    return (static_cast<std::uint64_t>(alpha) << 48) | (static_cast<std::uint64_t>(offset) << 40) |
           (static_cast<std::uint64_t>(pixels) << 32) | codePoint;
}

// One texel: the glyph's coverage `t` over its shadow's `s` (both in [0, 1]), as one colour
// (luminance) and one coverage.
void PutTexel(std::uint8_t* texel, float t, float s) {
    // Coverage of the glyph laid over its shadow. The shadow is black, so only t adds light, and
    // dividing by a undoes the later multiplication by alpha. With t = s = 0.5, a is 0.75 and the
    // luminance 0.67, stored as 191 and 170.
    const float a = 1 - (1 - t) * (1 - s);
    texel[0] = static_cast<std::uint8_t>(std::lround((a > 0 ? t / a : 1) * 255.0f));
    texel[1] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
}

} // namespace

GlyphAtlas::GlyphAtlas() : library_(std::make_unique<Library>()) {
    pixels_.assign(static_cast<std::size_t>(kSize) * kSize * kTexelBytes, 0);
    // Run before a font is opened, so plain rectangles and rounded corners work without one.
    Clear();
}

GlyphAtlas::~GlyphAtlas() {
    if (face_)
        FT_Done_Face(AsFace(face_));
}

int GlyphAtlas::ClampPixels(float pixels) {
    // lround has no defined result for NaN or infinity, so those are caught first.
    if (!std::isfinite(pixels))
        return kMinPixels;
    return std::clamp(static_cast<int>(std::lround(pixels)), kMinPixels, kMaxPixels);
}

bool GlyphAtlas::Open(const std::string& fontFile, std::string& error) {
    if (!library_->ft && FT_Init_FreeType(&library_->ft) != 0) {
        error = "FreeType did not start";
        return false;
    }
    // The new face stays local until it has passed the checks; a failed call leaves a face opened
    // earlier in use.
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
    // The new face has no size set yet; 0 is below kMinPixels, so the next request is sure to set
    // one.
    sizeSet_ = 0;
    Clear();
    return true;
}

std::uint8_t* GlyphAtlas::Texel(int x, int y) {
    return &pixels_[(static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) *
                    kTexelBytes];
}

void GlyphAtlas::Clear() {
    // White and clear: a sample that strays past a glyph's edge darkens nothing.
    for (std::size_t i = 0; i < pixels_.size(); i += kTexelBytes) {
        pixels_[i] = 255;
        pixels_[i + 1] = 0;
    }
    glyphs_.clear();
    // The white block at the top-left corner, then the disc beside it.
    for (int y = 0; y < kWhiteSize; ++y)
        for (int x = 0; x < kWhiteSize; ++x)
            PutTexel(Texel(x, y), 1, 0);
    // The middle of the 4-texel block, 2 texels in from its edges, so linear filtering reads only
    // white.
    whiteU_ = whiteV_ = (kWhiteSize * 0.5f) / kSize;
    const int discX = kWhiteSize + kPadding * 2;
    const float r = kDiscSize * 0.5f;
    for (int y = 0; y < kDiscSize; ++y)
        for (int x = 0; x < kDiscSize; ++x) {
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            // The edge fades over one texel: coverage is the distance inside the radius, limited
            // to 1. Only alpha is written, as the loop above already made the luminance white.
            const float coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            Texel(discX + x, y)[1] = static_cast<std::uint8_t>(coverage * 255.0f);
        }
    disc_[0] = static_cast<float>(discX) / kSize;
    disc_[1] = 0;
    disc_[2] = static_cast<float>(discX + kDiscSize) / kSize;
    disc_[3] = static_cast<float>(kDiscSize) / kSize;
    // The first shelf starts to the right of the disc and is at least as tall, so the row below it
    // clears the disc too.
    shelfX_ = discX + kDiscSize + kPadding;
    shelfY_ = 0;
    shelfHeight_ = kDiscSize + kPadding;
    ++generation_;
}

// Fills a shelf from left to right, then opens the next one below its tallest glyph. On false, x
// and y are not set.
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

// The reference points into glyphs_. Later insertions leave it valid, but a later Get that finds
// the atlas full clears the map, so copy what must outlast that.
const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t codePoint, int pixels, TextShadow shadow) {
    static const Glyph kNone{};
    pixels = std::clamp(pixels, kMinPixels, kMaxPixels);
    if (!face_)
        return kNone;
    const int alpha =
        std::isfinite(shadow.alpha)
            ? static_cast<int>(std::lround(std::clamp(shadow.alpha, 0.0f, 1.0f) * 255))
            : 0;
    // A shadow with no alpha loses its offset, and one with no offset loses its alpha in the key,
    // so both share the plain glyph's cache entry.
    const int offset = alpha > 0 ? std::clamp(shadow.offset, 0, kMaxShadow) : 0;
    const std::uint64_t key = Key(codePoint, pixels, offset, offset > 0 ? alpha : 0);
    if (auto it = glyphs_.find(key); it != glyphs_.end())
        return it->second;
    FT_Face face = AsFace(face_);
    if (sizeSet_ != pixels) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        sizeSet_ = pixels;
    }
    Glyph g;
    // If the character fails to load, glyph 0, the font's missing-glyph shape, is tried. If that
    // fails too, an empty glyph is cached so the attempt is not repeated on each request.
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0 &&
        FT_Load_Glyph(face, 0, FT_LOAD_RENDER) != 0)
        return glyphs_.emplace(key, g).first->second;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // FreeType gives the advance in 64ths of a pixel: 640 means 10 pixels.
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    g.width = w + offset;
    g.height = h + offset;
    if (w > 0 && h > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        int x = 0, y = 0;
        if (!Place(g.width, g.height, x, y)) {
            // Full: start over. Glyphs handed out before stay valid only until the next upload,
            // which is why a frame built across a reset is built again.
            Clear();
            ++resets_;
            sizeSet_ = 0;
            return Get(codePoint, pixels, shadow);
        }
        // Zero outside the bitmap, because the loop below covers the larger area that includes the
        // shadow. With an offset of 2, texel (5, 5) takes its shadow from (3, 3), while texel (1,
        // 1) has none.
        const auto coverage = [&](int col, int row) {
            if (col < 0 || row < 0 || col >= w || row >= h)
                return 0.0f;
            return bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col] / 255.0f;
        };
        const float shade = static_cast<float>(alpha) / 255.0f;
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col)
                PutTexel(Texel(x + col, y + row), coverage(col, row),
                         offset > 0 ? coverage(col - offset, row - offset) * shade : 0);
        g.u0 = static_cast<float>(x) / kSize;
        g.v0 = static_cast<float>(y) / kSize;
        g.u1 = static_cast<float>(x + g.width) / kSize;
        g.v1 = static_cast<float>(y + g.height) / kSize;
        ++generation_;
    } else {
        // Nothing was drawn, so the size is zeroed even if a shadow had enlarged it; the advance
        // stays, so a space still moves the pen.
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
    // FreeType counts the descender as negative below the baseline; the sign is turned to make a
    // positive depth.
    m.descent = -static_cast<float>(face->size->metrics.descender) / 64.0f;
    m.lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
    faceMetrics_[pixels] = m;
    return m;
}

GlyphAtlas::Metrics GlyphAtlas::Measure(std::string_view utf8, int pixels) {
    Metrics m = FaceMetrics(pixels);
    float pen = 0;
    // The loop has no step of its own: NextCodePoint has to move i forward. Advances are summed
    // without kerning, and no shadow is requested since it does not change them. Measuring renders
    // glyphs not yet cached, so it can also fill the atlas and restart it.
    for (std::size_t i = 0; i < utf8.size();)
        pen += Get(NextCodePoint(utf8, i), pixels).advance;
    m.width = pen;
    return m;
}

} // namespace dl::desktop
