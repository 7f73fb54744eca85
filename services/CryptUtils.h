// Digests (MD5, CRC-32), Base64 and the two symmetric cipher schemes of the service layer, over OpenSSL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/GameObject.h"

/// A file could not be opened or read; thrown before anything else happens (no object, no thread).
class CryptFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// Text that is not valid standard Base64.
class CryptFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// A key or IV of a length the cipher does not take, or cipher text that does not decrypt with valid padding.
class CryptCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// A text encoding name the system does not know, or an `EncryptType` name that is no value name.
class CryptNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Static helpers. Everything runs on the calling thread except the asynchronous MD5, whose worker only
/// hashes its own bytes; its callback always runs on the main thread on a later frame.
class CryptUtils {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class EncryptType : int { C = 1, T = 2, N = 3 };

    /// One asynchronous MD5 request: lives on a temporary object "__MD5Thread__" that survives scene loads.
    /// Its first frame starts the worker; the first frame that sees the worker finished calls `onFinished`
    /// with this request's digest and destroys the object at once. Each request keeps its own result slot.
    class MD5Thread : public eng::Component {
    public:
        MD5Thread() = default;
        ~MD5Thread() override;
        const char* TypeName() const override { return "CryptUtils.MD5Thread"; }

        void Start() override;
        void Update() override;
        void OnDestroy() override;

        std::function<void(const std::string&)> onFinished;  ///< may be empty
        Bytes bytes;                                         ///< the data to hash; moved to the worker on start

    private:
        friend class CryptUtils;
        struct Slot;  // the worker's own result, shared with this component only
        std::shared_ptr<Slot> mSlot;
        std::thread thread;
        bool mDelivered = false;
        std::int64_t mStartFrame = -1;
        void JoinWorker();
    };

    /// Digest written by the most recently delivered asynchronous request (main thread only; callers should
    /// use their callback argument, which always belongs to their own request).
    static std::string lastMd5Value;

    // MD5 (RFC 1321): 32 upper-case hexadecimal digits.
    static std::string Md5(const Bytes& bytes);
    static std::string Md5(const std::uint8_t* data, std::size_t size);
    /// The text's UTF-8 bytes (the system's default encoding).
    static std::string Md5(const std::string& text);
    /// The text (UTF-8) converted to `encoding` ("UTF-8", "ASCII", "UTF-16LE", "Unicode" = UTF-16LE,
    /// "BigEndianUnicode" = UTF-16BE, "UTF-32" = UTF-32LE, or any name the C library's iconv knows).
    /// Throws CryptNameError for an unknown encoding; characters the encoding lacks become '?'.
    static std::string Md5(const std::string& text, const std::string& encoding);
    /// Throws CryptFileError when the file is missing or unreadable.
    static std::string Md5FromFile(const std::string& filePath);
    /// Starts the asynchronous digest; returns at once (the callback never runs during this call).
    static void Md5Asyn(Bytes bytes, std::function<void(const std::string&)> onfinished);
    /// Reads the file now (throws CryptFileError before creating anything), then as Md5Asyn.
    static void Md5FromFileAsyn(const std::string& filePath, std::function<void(const std::string&)> onfinished);

    // CRC-32 (IEEE 802.3 / zlib): initial all ones, reflected table 0xEDB88320, final inversion; 0 for empty.
    static std::int32_t CRC32(const Bytes& bytes);
    static std::int32_t CRC32(const std::uint8_t* data, std::size_t size);
    static std::int32_t CRC32(const std::string& text);
    static std::int32_t CRC32(const std::string& text, const std::string& encoding);
    static std::int32_t CRC32FromFile(const std::string& filePath);
    /// The CRC-32 as its 4 bytes, least significant first, in standard Base64 (8 characters).
    static std::string CRC32Base64(const Bytes& bytes);
    static std::string CRC32Base64(const std::string& text);
    static std::string CRC32Base64(const std::string& text, const std::string& encoding);
    static std::string CRC32Base64FromFile(const std::string& filePath);
    /// The table, built once on first use.
    static const std::uint32_t* crcTable();

    // Standard Base64 with padding. Decoding ignores no characters: anything else throws CryptFormatError.
    static std::string Base64Encode(const Bytes& bytes);
    static Bytes Base64Decode(const std::string& text);

    // Triple-DES scheme: UTF-8 bytes, scrambled with a fixed pair of one-byte masks (even/odd index),
    // TripleDESEncrypt, Base64. The key is 16 (two-key EDE) or 24 (three-key) ASCII characters, the IV 8.
    // Throws CryptCipherError / CryptFormatError as described on the error types.
    static std::string EncryptC(const std::string& content, const std::string& pw, const std::string& iv);
    static std::string DecryptC(const std::string& content, const std::string& pw, const std::string& iv);
    // AES scheme: the same shape with its own masks; AES-CBC with a 16, 24 or 32 character key, 16 character IV.
    static std::string EncryptT(const std::string& content, const std::string& pw, const std::string& iv);
    static std::string DecryptT(const std::string& content, const std::string& pw, const std::string& iv);

    /// C: triple-DES scheme, T: AES scheme, N: content unchanged; any other value: the empty string.
    static std::string Encrypt(const std::string& content, const std::string& pw, const std::string& iv, EncryptType type);
    static std::string Decrypt(const std::string& content, const std::string& pw, const std::string& iv, EncryptType type);
    /// `encryptType` is a value name matched exactly ("C", "T", "N") or a decimal number taken as the value;
    /// anything else throws CryptNameError.
    static std::string Encrypt(const std::string& content, const std::string& pw, const std::string& iv,
                               const std::string& encryptType);
    static std::string Decrypt(const std::string& content, const std::string& pw, const std::string& iv,
                               const std::string& encryptType);
    static EncryptType ParseEncryptType(const std::string& name);

    // Raw cipher steps: CBC, PKCS#7 padding, the whole array in one final step.
    static Bytes TripleDESEncrypt(const Bytes& data, const std::string& key, const std::string& iv);
    static Bytes TripleDESDecrypt(const Bytes& data, const std::string& key, const std::string& iv);
    static Bytes AESEncrypt(const Bytes& data, const std::string& key, const std::string& iv);
    static Bytes AESDecrypt(const Bytes& data, const std::string& key, const std::string& iv);

    /// Converts UTF-8 text to bytes of `encoding` (see Md5(text, encoding)).
    static Bytes EncodeText(const std::string& text, const std::string& encoding);
    /// Reads a whole file; throws CryptFileError.
    static Bytes ReadAllBytes(const std::string& filePath);
};
