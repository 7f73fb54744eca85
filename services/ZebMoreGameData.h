// The cross-promotion manifest: its records and a reader that checks kinds and unsafe entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One promoted game of the manifest.
struct MoreGameInfo {
    std::string bundleID;
    std::string name;        ///< shown in "Name"; the analytics parameter
    std::string title;       ///< shown in "Title"
    std::string buttonText;  ///< shown in "PlayText"
    std::string gif;         ///< http(s) address of the animated picture
    std::string gifFileName; ///< plain file name of the cached picture (checked by the reader)
    std::string gifHash;     ///< expected MD5, 32 hexadecimal digits (either case in the file, kept upper-case)
    std::string url;         ///< opened when the card is tapped
    int priority = 1;        ///< weight in the random choice (>= 0)

    std::string TempGifPath;  ///< run-time only; not used by the program
    bool Completed = false;   ///< run-time only: the picture is on disk and trusted

    /// The temporary-cache folder joined with gifFileName.
    std::string GifLocalPath() const;
};

/// The manifest. Keys are the field names; a missing (or null) key keeps the default.
struct ZebMoreGameData {
    std::int64_t timestamp = 0;
    bool enable = true;
    std::string bundleId;
    std::vector<MoreGameInfo> info;

    /// Reads manifest text. Returns false with `error` set when the text is not JSON (cut off, garbage),
    /// is not an object, or a top-level key has the wrong kind; `out` is then untouched. An entry that is
    /// not an object, has a field of the wrong kind, a negative priority, a "gifFileName" that is not a
    /// plain file name, a "gif" that is not an https address or a "gifHash" that is not an MD5 digest is
    /// skipped, with the reason appended to `warnings`.
    static bool Parse(const std::string& text, ZebMoreGameData& out, std::string* error,
                      std::vector<std::string>* warnings = nullptr);

    /// A plain file name: not empty, no path separator, no "..", no control character, not absolute.
    static bool IsPlainFileName(const std::string& name);
    /// An absolute http:// or https:// address with a host and without spaces or control characters.
    static bool IsWebAddress(const std::string& url);
    /// IsWebAddress with the https scheme (any letter case).
    static bool IsSecureWebAddress(const std::string& url);
    /// Outside text made safe for one log line: control characters and backslashes escaped ("\n", "\x01"),
    /// cut after `maxBytes` bytes with "...".
    static std::string Printable(const std::string& text, std::size_t maxBytes = 200);
};
