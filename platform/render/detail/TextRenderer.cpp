// Label layout and glyph atlas over SDL2_ttf.
#include "platform/render/detail/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <SDL2/SDL_ttf.h>

#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/core/Resources.h"

namespace eng::render {
namespace {

// Side of a square atlas page in texels. GlyphOf packs against it and LayoutParams divides by it
// to get texture coordinates, so both must use the same value.
constexpr int kPageSize = 1024;
// Font clamps to this limit and Lines reports the size clamped the same way, so the size handed to
// LayoutParams finds the FontEntry that was measured.
constexpr int kMaxPixelSize = 400;

// Decides where Break may split without a space: each character in these ranges is a token of its
// own. The 0xFF00 block also holds full-width punctuation, which therefore breaks like the
// characters around it.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

int StyleBits(FontStyle s) {
    switch (s) {
        case FontStyle::Bold: return TTF_STYLE_BOLD;
        case FontStyle::Italic: return TTF_STYLE_ITALIC;
        case FontStyle::BoldAndItalic: return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
        default: return TTF_STYLE_NORMAL;
    }
}

}  // namespace

// FontEntry only borrows its font from a Face, so the entries go first and each font is closed
// once, through mFaces. Atlas textures are not freed here; ReleaseGpu does that while the context
// still exists.
TextRenderer::~TextRenderer() {
    mFonts.clear();
    for (auto& [file, face] : mFaces)
        if (face.font) TTF_CloseFont(face.font);
    mFaces.clear();
}

// The first call settles the answer for the life of the object. mInit is set before the checks, so
// a failure is logged once and later calls return false without trying again.
bool TextRenderer::Available() {
    if (mInit) return mAvailable;
    mInit = true;
    // Has to come before any other TTF call, since the library is loaded on demand.
    if (!LazyLibrary::Load(MR_LAZY_SDL2_TTF, "TTF_Init")) {
        Log::Error("Render: the font library is missing; labels are not drawn");
        return false;
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        Log::Error(std::string("Render: the font library does not start (") + TTF_GetError() + "); labels are not drawn");
        return false;
    }
    // FaceOf falls back to this file for every font it cannot open, so text is switched off
    // altogether when it is absent.
    if (!std::filesystem::exists(kDefaultFontFile)) {
        Log::Error(std::string("Render: the default font ") + kDefaultFontFile +
                   " is missing (Debian package fonts-wqy-microhei); labels are not drawn");
        return false;
    }
    mAvailable = true;
    return true;
}

// Malformed input never stops decoding: a bad byte yields one U+FFFD and decoding resumes at the
// very next byte. E4 BD A0 gives 0x4F60, while the overlong pair C0 80 gives two U+FFFD, one for
// each byte.
std::u32string TextRenderer::DecodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms, values above 0x10FFFF and surrogates, which have the right bit
        // pattern but are not valid UTF-8.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Maps a resource path to a font file and remembers the answer, including the fallback to the
// default, so a missing font is searched for and warned about once per path.
std::string TextRenderer::ResolveFont(const std::string& resourcePath) {
    if (resourcePath.empty()) return kDefaultFontFile;
    auto it = mResolved.find(resourcePath);
    if (it != mResolved.end()) return it->second;
    std::string file = Resources::FindFile(resourcePath, {".ttf", ".ttc", ".otf"});
    if (file.empty()) {
        Log::Warning("Render: no font \"" + resourcePath + "\"; labels use the default face");
        file = kDefaultFontFile;
    }
    return mResolved[resourcePath] = file;
}

// A failed open is stored too, with a null font, so the file is not tried or logged again. The
// request then moves to the default file; the recursion ends there because the default has no
// further fallback. Returned pointers stay valid as faces are added, since map nodes do not move.
TextRenderer::Face* TextRenderer::FaceOf(const std::string& file, int px) {
    auto it = mFaces.find(file);
    if (it == mFaces.end()) {
        Face face;
        face.font = TTF_OpenFontIndex(file.c_str(), px, 0);
        face.px = px;
        if (!face.font && file != kDefaultFontFile)
            Log::Warning("Render: font " + file + " cannot be opened (" + TTF_GetError() + "); using the default face");
        else if (!face.font)
            Log::Error("Render: font " + file + " cannot be opened (" + TTF_GetError() + ")");
        it = mFaces.emplace(file, face).first;
    }
    if (it->second.font) return &it->second;
    return file != kDefaultFontFile ? FaceOf(kDefaultFontFile, px) : nullptr;
}

// Several FontEntry objects can share one face, so its current size and style may belong to
// another entry. Call this before each measurement or rendering. Comparing first avoids needless
// switches, and a failed resize leaves face.px unchanged so the next call tries again.
void TextRenderer::Select(FontEntry& f) {
    Face& face = *f.face;
    if (face.px != f.px && TTF_SetFontSize(face.font, f.px) == 0) face.px = f.px;
    if (face.style != f.style) {
        TTF_SetFontStyle(face.font, f.style);
        face.style = f.style;
    }
}

// Finds or creates the entry for one file, size and style. An entry without a font is kept as
// well, so a failure returns nullptr from the cache on later calls.
TextRenderer::FontEntry* TextRenderer::Font(const std::string& file, int px, FontStyle style) {
    px = std::clamp(px, 1, kMaxPixelSize);
    std::string key = file + "|" + std::to_string(px) + "|" + std::to_string(StyleBits(style));
    auto it = mFonts.find(key);
    if (it != mFonts.end()) return it->second.font ? &it->second : nullptr;
    FontEntry e;
    e.face = FaceOf(file, px);
    if (e.face) {
        e.font = e.face->font;
        e.px = px;
        e.style = StyleBits(style);
        // The line skip depends on the size, so the shared face must be switched before it is
        // read.
        Select(e);
        e.lineSkip = TTF_FontLineSkip(e.font);
    }
    e.id = mNextFontId++;
    auto& slot = mFonts[key] = std::move(e);
    return slot.font ? &slot : nullptr;
}

// Horizontal pen step in pixels, cached per entry; a character whose metrics cannot be read counts
// as 0. Break sums these same values and LayoutParams moves the pen by them, so measured and drawn
// widths agree.
int TextRenderer::Advance(FontEntry& f, char32_t c) {
    auto it = f.advances.find(c);
    if (it != f.advances.end()) return it->second;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    Select(f);
    if (TTF_GlyphMetrics32(f.font, static_cast<Uint32>(c), &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
    return f.advances[c] = adv;
}

// Renders a character once, crops it and copies its coverage into the last atlas page. Needs the
// GL context current, and leaves that page bound and the unpack alignment at 1 after an upload.
// Spaces, failed renders, blank bitmaps and glyphs too big for a page are cached with page -1 and
// only move the pen.
const TextRenderer::Glyph& TextRenderer::GlyphOf(FontEntry& f, char32_t c) {
    auto it = f.glyphs.find(c);
    if (it != f.glyphs.end()) return it->second;
    Glyph g;
    g.advance = Advance(f, c);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    // Advance may have answered from its cache without touching the face, so it is selected again
    // here.
    Select(f);
    TTF_GlyphMetrics32(f.font, static_cast<Uint32>(c), &minx, &maxx, &miny, &maxy, &adv);
    // White is enough because only the alpha channel is kept.
    SDL_Surface* s = c == U' ' ? nullptr : TTF_RenderGlyph32_Blended(f.font, static_cast<Uint32>(c), SDL_Color{255, 255, 255, 255});
    if (s) {
        SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (conv && SDL_LockSurface(conv) == 0) {
            // The surface's pen origin sits at -min(0, minx); crop to the inked box.
            int x0 = conv->w, x1 = -1, y0 = conv->h, y1 = -1;
            auto alpha = [&](int x, int y) {
                return static_cast<std::uint8_t>(
                    reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(conv->pixels) + y * conv->pitch)[x] >> 24);
            };
            for (int y = 0; y < conv->h; ++y)
                for (int x = 0; x < conv->w; ++x)
                    if (alpha(x, y)) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            if (x1 >= x0 && y1 >= y0) {
                int w = x1 - x0 + 1, h = y1 - y0 + 1;
                // Shelf packing with a one-pixel gap, so linear filtering never bleeds between glyphs.
                if (w + 2 <= kPageSize && h + 2 <= kPageSize) {
                    // A full row closes the shelf, and the next starts below its tallest glyph:
                    // shelfY 1 with shelfH 40 moves to 42. This runs before the height test, so a
                    // page is added only when the new shelf does not fit either. Earlier pages are
                    // not revisited.
                    if (mPages.empty() || mPages.back().shelfX + w + 1 > kPageSize) {
                        if (!mPages.empty()) {
                            Page& p = mPages.back();
                            p.shelfY += p.shelfH + 1;
                            p.shelfX = 1;
                            p.shelfH = 0;
                        }
                    }
                    if (mPages.empty() || mPages.back().shelfY + h + 1 > kPageSize) {
                        Page p;
                        glGenTextures(1, &p.tex);
                        glBindTexture(GL_TEXTURE_2D, p.tex);
                        // Texels between glyphs are never written later, so they must start at
                        // zero to sample as transparent.
                        std::vector<std::uint8_t> zero(kPageSize * kPageSize, 0);
                        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kPageSize, kPageSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                        // The single channel reads back as alpha over white, so the glyph can take
                        // its colour from whatever it is multiplied with.
                        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
                        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
                        p.shelfX = 1;
                        p.shelfY = 1;
                        mPages.push_back(p);
                    }
                    // Taken only now, because the push_back above can move the pages.
                    Page& p = mPages.back();
                    std::vector<std::uint8_t> bits(static_cast<std::size_t>(w) * h);
                    // Atlas rows run bottom-up like every texture: flip the glyph's rows.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) bits[(h - 1 - y) * w + x] = alpha(x0 + x, y0 + y);
                    glBindTexture(GL_TEXTURE_2D, p.tex);
                    // Rows are packed without padding. With the default alignment of 4, a glyph 5
                    // wide would be read in steps of 8 bytes and come out skewed.
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, p.shelfX, p.shelfY, w, h, GL_RED, GL_UNSIGNED_BYTE, bits.data());
                    // The page is stored as an index, which stays valid when mPages grows.
                    g.page = static_cast<int>(mPages.size() - 1);
                    g.x = p.shelfX;
                    g.y = p.shelfY;
                    g.w = w;
                    g.h = h;
                    // With minx -2 the pen sits at column 2, so ink starting at column 0 gets offX
                    // -2. With minx 3 the pen is at column 0 and offX is simply x0.
                    g.offX = x0 - std::max(0, -minx);
                    g.offY = y0;
                    p.shelfX += w + 1;
                    p.shelfH = std::max(p.shelfH, h);
                }
            }
            SDL_UnlockSurface(conv);
        }
        // conv may be the same surface as s, which must be freed only once.
        if (conv && conv != s) SDL_FreeSurface(conv);
        SDL_FreeSurface(s);
    }
    return f.glyphs[c] = g;
}

// Splits text greedily into lines, token by token. Widths are compared with half a pixel of
// tolerance to absorb rounding. With wrap off, only newlines end a line.
TextLines TextRenderer::Break(FontEntry& f, const std::u32string& text, float maxWidth, bool wrap, float lineSpacing) {
    TextLines out;
    out.lineHeight = static_cast<float>(f.lineSkip) * lineSpacing;
    std::u32string line;
    float width = 0;  // of `line`, trailing spaces included
    auto trimmedWidth = [&](const std::u32string& l) {
        float w = 0;
        std::size_t end = l.size();
        while (end > 0 && l[end - 1] == U' ') --end;
        for (std::size_t i = 0; i < end; ++i) w += static_cast<float>(Advance(f, l[i]));
        return w;
    };
    // Trailing spaces are dropped before measuring, so they do not shift centred or right-aligned
    // lines.
    auto emit = [&] {
        std::size_t end = line.size();
        while (end > 0 && line[end - 1] == U' ') --end;
        line.resize(end);
        out.widths.push_back(trimmedWidth(line));
        out.lines.push_back(line);
        line.clear();
        width = 0;
    };
    std::size_t i = 0;
    // Runs one step past the last character so that the final line is emitted too; "a\n" therefore
    // gives two lines, the second empty.
    while (i <= text.size()) {
        if (i == text.size() || text[i] == U'\n') {
            emit();
            ++i;
            if (i > text.size()) break;
            continue;
        }
        // The next token: a space, one CJK character (breakable on either side) or a run of other letters.
        std::size_t j = i + 1;
        if (text[i] != U' ' && !IsCjk(text[i]))
            while (j < text.size() && text[j] != U' ' && text[j] != U'\n' && !IsCjk(text[j])) ++j;
        std::u32string token = text.substr(i, j - i);
        i = j;
        if (token == U"\r") continue;
        float tw = 0;
        for (char32_t c : token) tw += static_cast<float>(Advance(f, c));
        if (token == U" ") {
            // When wrapping, spaces at the start of a line are dropped; otherwise they are kept as
            // indentation.
            if (!line.empty() || !wrap) line += token, width += tw;
            continue;
        }
        // With maxWidth 100 and 70 already used, a token of 35 makes 105 and starts a new line.
        if (wrap && !line.empty() && width + tw > maxWidth + 0.5f) emit();
        if (wrap && tw > maxWidth + 0.5f) {
            // A word longer than the line: break it between letters.
            for (char32_t c : token) {
                float cw = static_cast<float>(Advance(f, c));
                // The check for an empty line lets a letter wider than the whole line still be
                // placed, alone, instead of emitting blank lines.
                if (!line.empty() && width + cw > maxWidth + 0.5f) emit();
                line += c;
                width += cw;
            }
            continue;
        }
        line += token;
        width += tw;
    }
    // The loop emits one blank line even for empty text; that line is removed here.
    if (text.empty()) {
        out.lines.clear();
        out.widths.clear();
    }
    return out;
}

// Layout compares these values to decide whether its cache still holds, so any label property that
// affects layout must be copied here.
TextParams TextRenderer::ParamsOf(const Text& t) {
    TextParams p;
    p.text = t.text();
    p.fontFile = t.font();
    p.fontSize = t.fontSize();
    p.style = t.fontStyle();
    p.alignment = t.alignment();
    p.lineSpacing = t.lineSpacing();
    p.horizontal = t.horizontalOverflow();
    p.vertical = t.verticalOverflow();
    p.bestFit = t.resizeTextForBestFit();
    p.minSize = t.resizeTextMinSize();
    p.maxSize = t.resizeTextMaxSize();
    return p;
}

// Converts the rectangle to pixels, picks the font size, breaks the text and cuts lines that do
// not fit. Returns no lines when text is unavailable or empty, or no font opens. A scale of zero
// or less counts as 1.
TextLines TextRenderer::Lines(const TextParams& p, Rect rect, float scale) {
    TextLines none;
    if (!Available() || p.text.empty()) return none;
    scale = scale > 0 ? scale : 1.0f;
    const std::string file = ResolveFont(p.fontFile);
    const std::u32string text = DecodeUtf8(p.text);
    const bool wrap = p.horizontal == HorizontalWrapMode::Wrap;
    const float rw = rect.width * scale, rh = rect.height * scale;
    // Lays the text out at one size in label units: size 32 at scale 1.5 is measured at 48 pixels,
    // while usedSize stays 32.
    auto at = [&](int size, TextLines& out) {
        int px = static_cast<int>(std::lround(size * scale));
        FontEntry* f = Font(file, std::max(1, px), p.style);
        if (!f) return false;
        out = Break(*f, text, rw, wrap, p.lineSpacing);
        out.pixelSize = std::clamp(px, 1, kMaxPixelSize);
        out.usedSize = size;
        return true;
    };
    // Widths matter only without wrapping, since Break has already kept wrapped lines within the
    // rectangle where it could.
    auto fits = [&](const TextLines& l) {
        if (l.lines.size() * l.lineHeight > rh + 0.5f) return false;
        if (!wrap)
            for (float w : l.widths)
                if (w > rw + 0.5f) return false;
        return true;
    };
    TextLines result;
    if (p.bestFit) {
        // Keeps the range valid: sizes start at 1, and a minimum above the maximum gives way to
        // the maximum.
        int lo = std::max(1, std::min(p.minSize, p.maxSize)), hi = std::max(lo, p.maxSize);
        if (!at(hi, result)) return none;
        if (!fits(result)) {
            // Largest size that fits, by halving; the smallest allowed size if none does.
            int good = lo;
            TextLines probe;
            // With a range of 10 to 40 where 22 is the largest fit, the probes are 25, 17, 21, 23
            // and 22. This relies on larger sizes not fitting once a smaller one fails.
            while (lo <= hi) {
                int mid = (lo + hi) / 2;
                if (!at(mid, probe)) return none;
                if (fits(probe)) good = mid, lo = mid + 1;
                else hi = mid - 1;
            }
            if (!at(good, result)) return none;
        }
    } else if (!at(std::max(1, p.fontSize), result)) {
        return none;
    }
    if (p.vertical == VerticalWrapMode::Truncate) {
        // Keeps whole lines from the top: a height of 80 with lines of 30 keeps two, and a
        // rectangle lower than one line keeps none.
        std::size_t keep = 0;
        while (keep < result.lines.size() && (keep + 1) * result.lineHeight <= rh + 0.5f) ++keep;
        result.lines.resize(keep);
        result.widths.resize(keep);
    }
    return result;
}

std::vector<GlyphQuad> TextRenderer::LayoutParams(const TextParams& p, Rect rect, float scale) {
    std::vector<GlyphQuad> quads;
    TextLines lines = Lines(p, rect, scale);
    if (lines.lines.empty()) return quads;
    scale = scale > 0 ? scale : 1.0f;
    // Uses the size Lines settled on, not p.fontSize, because best fit may have chosen another.
    FontEntry* f = Font(ResolveFont(p.fontFile), lines.pixelSize, p.style);
    if (!f) return quads;
    const Vector2 pivot = Text::AlignmentPivot(p.alignment);
    const float rw = rect.width * scale, rh = rect.height * scale;
    const float blockH = lines.lines.size() * lines.lineHeight;
    // Two lines of 30 in a height of 80 leave 20 pixels; a pivot y of 0.5 puts the block 10 down,
    // and 1 puts it at the top. Text taller than the rectangle gives a negative offset and spills
    // out by the same rule.
    const float blockTop = std::round((rh - blockH) * (1.0f - pivot.y));  // from the rect's top, downward
    for (std::size_t li = 0; li < lines.lines.size(); ++li) {
        const float lineX = std::round((rw - lines.widths[li]) * pivot.x);
        // Each line is rounded from its own multiple, so errors do not add up: a height of 33.6
        // gives 0, 34 and 67.
        const float lineTop = blockTop + std::round(li * lines.lineHeight);
        float pen = 0;
        for (char32_t c : lines.lines[li]) {
            const Glyph& g = GlyphOf(*f, c);
            if (g.page >= 0) {
                const float left = lineX + pen + g.offX, top = lineTop + g.offY;
                GlyphQuad q;
                q.x0 = rect.x + left / scale;
                q.x1 = rect.x + (left + g.w) / scale;
                // Turns downward pixels into upward label units: y -20, height 40, top 10 and
                // scale 2 give 15. The lower edge pairs with v0 because atlas rows run upward.
                q.y1 = rect.y + rect.height - top / scale;
                q.y0 = rect.y + rect.height - (top + g.h) / scale;
                q.u0 = static_cast<float>(g.x) / kPageSize;
                q.u1 = static_cast<float>(g.x + g.w) / kPageSize;
                q.v0 = static_cast<float>(g.y) / kPageSize;
                q.v1 = static_cast<float>(g.y + g.h) / kPageSize;
                q.texture = mPages[g.page].tex;
                quads.push_back(q);
            }
            pen += static_cast<float>(g.advance);
        }
    }
    return quads;
}

// The returned reference lasts until this label is laid out anew, its entry is pruned or
// ReleaseGpu runs; laying out other labels does not disturb it. Quads carry no colour, so a colour
// change needs no new layout.
const std::vector<GlyphQuad>& TextRenderer::Layout(const Text& label, Rect rect, float scale) {
    TextParams p = ParamsOf(label);
    LayoutEntry& e = mLayouts[&label];
    // A new entry has epoch 0 while mGpuEpoch starts at 1, so it never matches by accident.
    if (e.label == &label && e.gpuEpoch == mGpuEpoch && e.params == p && e.rect == rect && e.scale == scale) return e.quads;
    e.label = Ref<Text>(const_cast<Text*>(&label));
    e.params = std::move(p);
    e.rect = rect;
    e.scale = scale;
    e.gpuEpoch = mGpuEpoch;
    e.quads = LayoutParams(e.params, rect, scale);
    return e.quads;
}

// Call while the context is still current. Glyphs and layouts refer to the deleted pages and must
// go with them; faces, advances and line skips do not depend on the GPU and are kept.
void TextRenderer::ReleaseGpu() {
    for (auto& p : mPages) glDeleteTextures(1, &p.tex);
    mPages.clear();
    for (auto& [k, f] : mFonts) f.glyphs.clear();
    mLayouts.clear();
    ++mGpuEpoch;
}

// The map is keyed by address and would otherwise keep an entry for each destroyed label.
void TextRenderer::Prune() {
    for (auto it = mLayouts.begin(); it != mLayouts.end();) {
        if (!it->second.label.Alive()) it = mLayouts.erase(it);
        else ++it;
    }
}

}  // namespace eng::render
