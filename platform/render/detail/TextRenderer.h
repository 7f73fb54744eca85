// Text for UI labels: fonts through SDL2_ttf, glyphs cached in atlas textures, line layout.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Screen.h"
#include "platform/render/detail/GL.h"
#include "platform/ui/Text.h"

typedef struct _TTF_Font TTF_Font;

namespace eng::render {

/// One glyph to draw, in the label's local units (x right, y up).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    GLuint texture;
};

/// The default face: covers Latin, digits and Chinese.
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

/// Plain layout parameters of a label (what Text holds), so layout can be tested without components.
struct TextParams {
    std::string text;
    std::string fontFile;  ///< "" = default
    int fontSize = 32;
    FontStyle style = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
    VerticalWrapMode vertical = VerticalWrapMode::Truncate;
    bool bestFit = false;
    int minSize = 10, maxSize = 40;
    bool operator==(const TextParams&) const = default;
};

/// The lines a label breaks into (for tests and measurement), in pixels at the chosen size.
struct TextLines {
    int pixelSize = 0;   ///< font size in pixels actually used
    int usedSize = 0;    ///< font size in label units (best fit may lower it)
    float lineHeight = 0;
    std::vector<std::u32string> lines;
    std::vector<float> widths;
};

class TextRenderer {
public:
    ~TextRenderer();
    /// False (logged once) when SDL2_ttf or the default font is unavailable: labels are then not drawn.
    bool Available();
    /// Breaks the label's text into lines fitting `rect` at `pixelScale` pixels per label unit.
    TextLines Lines(const TextParams& p, Rect rect, float pixelScale);
    /// Glyph quads of `label` laid out in `rect` (its local rectangle); cached per label until anything
    /// that matters changes. Uploads new glyphs to the atlas (needs the GL context current).
    const std::vector<GlyphQuad>& Layout(const Text& label, Rect rect, float pixelScale);
    /// The same without a component (tests).
    std::vector<GlyphQuad> LayoutParams(const TextParams& p, Rect rect, float pixelScale);
    /// Drops atlas textures (the context is going) and every cached layout.
    void ReleaseGpu();
    /// Forgets layouts of dead labels.
    void Prune();
    static TextParams ParamsOf(const Text& label);
    static std::u32string DecodeUtf8(const std::string& s);

private:
    struct Glyph {
        int page = -1;  // -1: nothing to draw (space)
        int x = 0, y = 0, w = 0, h = 0;
        int offX = 0, offY = 0;  // bitmap corner from the pen (x) and the line top (y, downward)
        int advance = 0;
    };
    /// One open face per font file, at the size and style it was last set to (each face holds the file's
    /// tables, a few hundred kB for a face with Chinese; best fit probes many sizes).
    struct Face {
        TTF_Font* font = nullptr;
        int px = 0, style = 0;
    };
    /// A face at one pixel size and style, with what was measured and drawn at it.
    struct FontEntry {
        TTF_Font* font = nullptr;  // the shared face; set to px and style by Select before use
        Face* face = nullptr;
        int px = 0, style = 0;
        int lineSkip = 0;
        int id = 0;
        std::map<char32_t, Glyph> glyphs;
        std::map<char32_t, int> advances;
    };
    struct Page {
        GLuint tex = 0;
        int shelfX = 0, shelfY = 0, shelfH = 0;
    };
    struct LayoutEntry {
        Ref<Text> label;
        TextParams params;
        Rect rect;
        float scale = 0;
        std::uint64_t gpuEpoch = 0;
        std::vector<GlyphQuad> quads;
    };

    FontEntry* Font(const std::string& file, int px, FontStyle style);
    /// The open face of `file` (opened at `px` the first time); nullptr when it cannot be opened.
    Face* FaceOf(const std::string& file, int px);
    /// Sets the shared face to `f`'s size and style.
    static void Select(FontEntry& f);
    std::string ResolveFont(const std::string& resourcePath);
    int Advance(FontEntry& f, char32_t c);
    const Glyph& GlyphOf(FontEntry& f, char32_t c);
    TextLines Break(FontEntry& f, const std::u32string& text, float maxWidth, bool wrap, float lineSpacing);

    bool mInit = false, mAvailable = false;
    std::map<std::string, FontEntry> mFonts;  // key: file|px|style
    std::map<std::string, Face> mFaces;       // key: file; a null font: the file cannot be opened
    std::map<std::string, std::string> mResolved;
    int mNextFontId = 1;
    std::vector<Page> mPages;
    std::map<const Text*, LayoutEntry> mLayouts;
    std::uint64_t mGpuEpoch = 1;
};

}  // namespace eng::render
