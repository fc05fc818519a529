// The web request facility: a picture fetched from a file URL and decoded, and the refusals
// (scheme, body size, pixel count, not an image, nothing there).
#include "services/CurlWebRequest.h"

#include <gtest/gtest.h>

#include "platform/Runtime.h"
#include "support/TempDir.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace dl {
namespace {

// Output callback for the PNG writer, with the target vector as its context. It appends, so the
// result is right however many pieces the writer delivers.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// A PNG of w x h pixels whose red channel counts up.
std::vector<std::uint8_t> Png(int w, int h) {
    // The cast comes first so that the whole product is computed as size_t rather than int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        // The pixel index modulo 256: pixel 4 has red 4, and pixel 256 starts again at 0.
        rgba[i * 4] = static_cast<std::uint8_t>(i);
        rgba[i * 4 + 1] = 0x20;
        rgba[i * 4 + 2] = 0x40;
        rgba[i * 4 + 3] = 0xFF;
    }
    std::vector<std::uint8_t> png;
    // The last argument is the length of a row in bytes, with no padding between rows. The writer
    // returns 0 on failure.
    EXPECT_NE(stbi_write_png_to_func(Append, &png, w, h, 4, rgba.data(), w * 4), 0);
    return png;
}

class WebRequestTest : public ::testing::Test {
protected:
    // Starts the download and runs frames until it is done. The sleep gives the transfer real time
    // between frames, so 500 frames wait at least about a second before giving up. After a timeout
    // it returns an empty result and never asks the unfinished operation for one.
    WebImageResult Get(CurlWebRequest& web, const std::string& url) {
        const auto op = web.GetTexture(url);
        EXPECT_FALSE(op.IsDone()); // completions come through a frame
        for (int frame = 0; frame < 500 && !op.IsDone(); ++frame) {
            runtime.Step(0.016f);
            if (!op.IsDone())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(op.IsDone());
        return op.IsDone() ? op.Result() : WebImageResult{};
    }
    // Writes the bytes to the temporary folder and returns the URL for them. The extension is no
    // promise about the content: text.png below holds plain text.
    std::string FileUrl(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        test::WriteBytes(dir.File(name), bytes);
        return "file://" + dir.File(name);
    }
    Runtime runtime;
    test::TempDir dir;
};

TEST_F(WebRequestTest, DecodesAPngFromAFileUrl) {
    CurlWebRequest web;
    const auto r = Get(web, FileUrl("face.png", Png(3, 2)));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.image.width, 3);
    EXPECT_EQ(r.image.height, 2);
    // Four bytes for each of the 6 pixels. With 3 pixels to a row, row 1, column 1 is pixel 4,
    // whose red byte sits at offset 16 and whose blue byte sits at 18.
    ASSERT_EQ(r.image.pixels.size(), 3u * 2u * 4u);
    EXPECT_EQ(r.image.pixels[4 * 4], 4); // row 1, column 1: the fifth pixel
    EXPECT_EQ(r.image.pixels[4 * 4 + 2], 0x40);
}

TEST_F(WebRequestTest, Refusals) {
    CurlWebRequest::Limits limits;
    // 10000 pixels: 101 x 100 makes 10100 and is refused, while 100 x 100 lands exactly on the
    // limit and passes at the end of the test.
    limits.maxPixels = 100 * 100;
    // This is the 65536 that the refusal message has to quote.
    limits.maxBodyBytes = 64 << 10;
    CurlWebRequest web(limits);
    // At 204800 bytes this is over the body limit and is no image either; the expected message
    // shows that the size is what gets reported.
    const std::vector<std::uint8_t> noise(200 << 10, 0x5A);
    struct Case {
        std::string url;
        std::string mentions;
    };
    const Case cases[] = {
        {FileUrl("big.png", Png(101, 100)), "larger than allowed"},
        {FileUrl("heavy.bin", noise), "larger than 65536 bytes"},
        {FileUrl("text.png", {'h', 'e', 'l', 'l', 'o'}), "not an image"},
        {"file://" + dir.File("missing.png"), "download failed"},
        {"ftp://example.invalid/a.png", "unsupported URL scheme \"ftp\""},
        {"gopher://example.invalid/a.png", "unsupported URL scheme"},
        {dir.File("face.png"), "unsupported URL scheme"},         // a bare path is no URL
        {"FILE://" + dir.File("missing.png"), "download failed"}, // scheme case does not matter
    };
    // One request object serves every case, so a refusal must not spoil the next download. The
    // successful one after the loop confirms it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto r = Get(web, c.url);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
        // A refused picture must not hand over any pixels, not even part of them.
        EXPECT_TRUE(r.image.pixels.empty());
    }
    EXPECT_TRUE(Get(web, FileUrl("fits.png", Png(100, 100))).ok);
}

TEST_F(WebRequestTest, AFewBytesClaimingGigabytesFailAsCorrupt) {
    // Found by the fuzzer: a 4 x 3 picture whose second data chunk claims 2 GB made the decoder
    // ask for 2 GB before reading a byte of it.
    const std::vector<std::uint8_t> png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00,
        0x00, 0xb4, 0xf4, 0xae, 0xc6, 0x00, 0x00, 0x00, 0x26, 0x49, 0x44, 0x41, 0x54, 0x00,
        0x00, 0x04, 0x00, 0x01, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae,
        0xd9, 0x89, 0x73, 0x28, 0x47, 0x9e, 0x00, 0xe7, 0x46, 0xd5, 0x04, 0x30, 0x54, 0x2d,
        0x3f, 0xf4, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0xae, 0xc6, 0x00, 0x00, 0x41,
        0x16, 0x9e, 0x26, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0xc3, 0x0f, 0xa4, 0x72, 0x00,
        0x01, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // Uses the default limits, so the refusal does not come from the tight ones of the previous
    // test.
    CurlWebRequest web;
    const auto r = Get(web, FileUrl("claims.png", png));
    EXPECT_FALSE(r.ok);
    // The message differs from the "not an image" given for plain text: the data is recognised as
    // a picture and then fails in decoding.
    EXPECT_NE(r.error.find("could not be decoded"), std::string::npos) << r.error;
}

} // namespace
} // namespace dl
