// Digests, Base64 and cipher schemes over OpenSSL; the asynchronous MD5 worker and its per-request slot.
#include "services/CryptUtils.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <iconv.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"

using namespace eng;

// Turns text, byte arrays and files into MD5 or CRC-32 digests, and encrypts text to Base64 and
// back. Overloads for text, encodings and files reduce their input to bytes and then share one
// byte-level routine. The two text schemes mask the bytes, run them through RunCipher and encode
// the result; decryption undoes these steps in reverse order. An asynchronous MD5 request is a
// component whose Start hands its bytes to a worker thread and whose Update, on a later frame,
// joins the worker, publishes the digest and destroys the object.
std::string CryptUtils::lastMd5Value;

namespace {

// Scramble masks: fixed constants of this program; encryption and decryption must use the same pair.
constexpr std::uint8_t kTripleDesMaskEven = 0x5A;
constexpr std::uint8_t kTripleDesMaskOdd = 0xC3;
constexpr std::uint8_t kAesMaskEven = 0x3C;
constexpr std::uint8_t kAesMaskOdd = 0x96;

// XOR is its own inverse, so the same call masks and unmasks. With even = 0x5A, a byte 0x41 at
// index 0 becomes 0x1B, and a second pass gives 0x41 again.
void Scramble(CryptUtils::Bytes& bytes, std::uint8_t even, std::uint8_t odd) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= (i % 2 == 0) ? even : odd;
}

// Reports the oldest queued OpenSSL error of this thread and drops the rest, so that a later
// failure does not report a stale one.
std::string OpenSslError() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    return buf;
}

// One character gives one byte here, so the callers' length checks count characters and bytes
// alike. The loop variable is unsigned because a signed char would never compare as 0x80 or more.
CryptUtils::Bytes AsciiBytes(const std::string& s, const char* what) {
    for (unsigned char c : s)
        if (c >= 0x80) throw CryptCipherError(std::string(what) + " must be ASCII text");
    return CryptUtils::Bytes(s.begin(), s.end());
}

// Precondition: `key` and `iv` have the lengths that `cipher` expects. OpenSSL gets bare pointers
// and cannot check them, so the callers do it before this call.
CryptUtils::Bytes RunCipher(const EVP_CIPHER* cipher, bool encrypt, const CryptUtils::Bytes& data,
                            const CryptUtils::Bytes& key, const CryptUtils::Bytes& iv) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) throw CryptCipherError("cipher context: " + OpenSslError());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw CryptCipherError("cipher init: " + OpenSslError());
    // Padding adds between one byte and a full block: 16 bytes under AES become 32, which fit in
    // the 16 + 16 + 1 bytes reserved.
    CryptUtils::Bytes out(data.size() + static_cast<std::size_t>(EVP_CIPHER_block_size(cipher)) + 1);
    int n1 = 0, n2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1)
        throw CryptCipherError("cipher step: " + OpenSslError());
    // The final step writes after the n1 bytes already produced. Encrypting 5 bytes with AES gives
    // n1 = 0 and n2 = 16; when decrypting, this is where the padding is checked and removed.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw CryptCipherError(encrypt ? "cipher final step: " + OpenSslError()
                                       : "cipher text does not decrypt with valid padding (wrong key, IV or data)");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

const EVP_CIPHER* TripleDesCipher(std::size_t keyLen) {
    // A 16-byte key is two-key EDE; the three-key cipher would read 8 bytes past it.
    if (keyLen == 16) return EVP_des_ede_cbc();
    if (keyLen == 24) return EVP_des_ede3_cbc();
    throw CryptCipherError("triple-DES key must be 16 or 24 characters, got " + std::to_string(keyLen));
}

// The key length alone picks the variant: 16 characters are 128 bits, 24 are 192 and 32 are 256.
const EVP_CIPHER* AesCipher(std::size_t keyLen) {
    if (keyLen == 16) return EVP_aes_128_cbc();
    if (keyLen == 24) return EVP_aes_192_cbc();
    if (keyLen == 32) return EVP_aes_256_cbc();
    throw CryptCipherError("AES key must be 16, 24 or 32 characters, got " + std::to_string(keyLen));
}

// Writes the high half of each byte first, so 0xAF becomes "AF".
std::string ToHexUpper(const unsigned char* d, std::size_t n) {
    static const char* kHex = "0123456789ABCDEF";
    std::string s(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        s[2 * i] = kHex[d[i] >> 4];
        s[2 * i + 1] = kHex[d[i] & 15];
    }
    return s;
}

// Works on the unsigned value and takes the bytes by shifting, so the order does not depend on the
// machine. 0xCBF43926 gives the bytes 26 39 F4 CB and the text "Jjn0yw==".
std::string Crc32ToBase64(std::int32_t crc) {
    auto v = static_cast<std::uint32_t>(crc);
    CryptUtils::Bytes b{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return CryptUtils::Base64Encode(b);
}

// Maps common aliases, in any letter case, to iconv names; other names pass through unchanged. The
// byte order is spelled out because iconv's plain "UTF-16" commonly adds a byte-order mark, which
// would alter a digest.
std::string CanonicalEncoding(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "unicode" || lower == "utf-16" || lower == "utf16") return "UTF-16LE";
    if (lower == "bigendianunicode") return "UTF-16BE";
    if (lower == "utf-32" || lower == "utf32") return "UTF-32LE";
    if (lower == "default" || lower == "utf8") return "UTF-8";
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------- MD5

std::string CryptUtils::Md5(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // An empty vector may have a null data pointer, so empty input is hashed from this valid
    // address with size 0. The result is the usual empty digest, D41D8CD98F00B204E9800998ECF8427E.
    static const std::uint8_t kEmpty = 0;
    if (EVP_Digest(size ? data : &kEmpty, size, digest, &len, EVP_md5(), nullptr) != 1)
        throw CryptCipherError("MD5: " + OpenSslError());
    return ToHexUpper(digest, len);
}

std::string CryptUtils::Md5(const Bytes& bytes) { return Md5(bytes.data(), bytes.size()); }

std::string CryptUtils::Md5(const std::string& text) {
    return Md5(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string CryptUtils::Md5(const std::string& text, const std::string& encoding) { return Md5(EncodeText(text, encoding)); }

std::string CryptUtils::Md5FromFile(const std::string& filePath) { return Md5(ReadAllBytes(filePath)); }

// Shared by the component and its worker. Until `done` is set, `bytes` and `digest` belong to the
// worker alone; afterwards the main thread may read the digest.
struct CryptUtils::MD5Thread::Slot {
    Bytes bytes;
    std::string digest;
    std::atomic<bool> done{false};
};

CryptUtils::MD5Thread::~MD5Thread() { JoinWorker(); }

// Blocks until the worker has ended. Destroying a std::thread that is still joinable terminates
// the process, so each way out of the component passes through here; after the first join, further
// calls do nothing.
void CryptUtils::MD5Thread::JoinWorker() {
    if (thread.joinable()) thread.join();
}

void CryptUtils::MD5Thread::Start() {
    mStartFrame = Time::frameCount();
    mSlot = std::make_shared<Slot>();
    mSlot->bytes = std::move(bytes);
    // A moved-from vector has an unspecified content, so it is emptied explicitly.
    bytes.clear();
    // The worker captures its own shared pointer and not `this`, so it touches no member of the
    // component and keeps the slot alive by itself.
    std::shared_ptr<Slot> slot = mSlot;
    thread = std::thread([slot] {
        // An exception that leaves a thread function terminates the process, so failures are
        // turned into an empty digest, which no successful MD5 can produce.
        try {
            slot->digest = CryptUtils::Md5(slot->bytes);
        } catch (const std::exception&) {
            slot->digest.clear();  // reported as an empty digest; the main thread logs it
        }
        // This must stay the worker's last write. The release store pairs with the acquire load in
        // Update and makes the finished digest visible to the main thread.
        slot->done.store(true, std::memory_order_release);
    });
}

// Polls without blocking and delivers at most once. An unfinished hash is simply looked at again
// on the next frame.
void CryptUtils::MD5Thread::Update() {
    // The worker starts on the first frame; its end is tested from the next frame on.
    if (mDelivered || !mSlot || Time::frameCount() == mStartFrame) return;
    if (!mSlot->done.load(std::memory_order_acquire)) return;
    // The worker has already set its flag, so this join waits only for the thread to wind down.
    JoinWorker();
    // Set before the callback runs, so that a nested Update could not deliver a second time.
    mDelivered = true;
    std::string digest = mSlot->digest;
    if (digest.empty()) Log::Error("CryptUtils: asynchronous MD5 failed, reporting an empty digest");
    CryptUtils::lastMd5Value = digest;
    // The callback and the digest are locals declared before `reaper`. Locals die in reverse
    // order, so both outlive the destruction of this component; no member may be used after that
    // point.
    auto cb = std::move(onFinished);
    onFinished = nullptr;
    GameObject* go = gameObject();
    // The object goes even if the callback throws.
    struct Reaper {
        GameObject* go;
        ~Reaper() { Object::DestroyImmediate(go); }
    } reaper{go};
    if (cb) cb(digest);
}

// If the object is destroyed early, the main thread waits here for the rest of the hash, and the
// callback is not called.
void CryptUtils::MD5Thread::OnDestroy() { JoinWorker(); }

// The fields are filled after AddComponent, which relies on Start running on a later frame and not
// inside that call. Start moves the bytes away, so they must be in place by then.
void CryptUtils::Md5Asyn(Bytes bytes, std::function<void(const std::string&)> onfinished) {
    GameObject* go = GameObject::Create("__MD5Thread__");
    auto* t = go->AddComponent<MD5Thread>();
    t->bytes = std::move(bytes);
    t->onFinished = std::move(onfinished);
    SceneManager::DontDestroyOnLoad(go);
}

// Only the hashing is asynchronous: the file is read on the calling thread, which a large file
// will hold up.
void CryptUtils::Md5FromFileAsyn(const std::string& filePath, std::function<void(const std::string&)> onfinished) {
    Bytes b = ReadAllBytes(filePath);
    Md5Asyn(std::move(b), std::move(onfinished));
}

// ------------------------------------------------------------------------------------------- CRC-32

const std::uint32_t* CryptUtils::crcTable() {
    // Initialisation of a local static runs once, even if several threads arrive here together.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Shifts out one bit per round and folds in the polynomial when that bit was 1. For n
            // = 128, seven plain shifts leave 1 and the eighth gives t[128] = 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[n] = c;
        }
        return t;
    }();
    return table.data();
}

std::int32_t CryptUtils::CRC32(const std::uint8_t* data, std::size_t size) {
    // The general formula also gives 0 for no bytes, since the start value and the final inversion
    // cancel out; the early return skips the table.
    if (size == 0) return 0;
    const std::uint32_t* t = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    // The cast keeps the bit pattern, so results with the top bit set come out negative:
    // "123456789" gives 0xCBF43926, returned as -873187034.
    return static_cast<std::int32_t>(c ^ 0xFFFFFFFFu);
}

std::int32_t CryptUtils::CRC32(const Bytes& bytes) { return CRC32(bytes.data(), bytes.size()); }
std::int32_t CryptUtils::CRC32(const std::string& text) {
    return CRC32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
std::int32_t CryptUtils::CRC32(const std::string& text, const std::string& encoding) { return CRC32(EncodeText(text, encoding)); }
std::int32_t CryptUtils::CRC32FromFile(const std::string& filePath) { return CRC32(ReadAllBytes(filePath)); }

std::string CryptUtils::CRC32Base64(const Bytes& bytes) { return Crc32ToBase64(CRC32(bytes)); }
std::string CryptUtils::CRC32Base64(const std::string& text) { return Crc32ToBase64(CRC32(text)); }
std::string CryptUtils::CRC32Base64(const std::string& text, const std::string& encoding) {
    return Crc32ToBase64(CRC32(text, encoding));
}
std::string CryptUtils::CRC32Base64FromFile(const std::string& filePath) { return Crc32ToBase64(CRC32FromFile(filePath)); }

// ------------------------------------------------------------------------------------------- Base64

std::string CryptUtils::Base64Encode(const Bytes& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of 3 bytes takes 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes. The bytes 4D 61 6E leave this loop as "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte is left over: its 8 bits fill two characters, the second topped up with zero bits,
    // so 0x4D becomes "TQ==". When the length divides by 3, neither branch runs.
    if (i + 1 == bytes.size()) {
        std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

CryptUtils::Bytes CryptUtils::Base64Decode(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Empty text passes this test, skips the loop and decodes to no bytes.
    if (text.size() % 4 != 0) throw CryptFormatError("Base64 text length is not a multiple of 4");
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        // Padding is recognised only at the end of the last group. An '=' anywhere else reaches
        // value(), which gives -1, and is rejected as an invalid character.
        if (last && text[i + 3] == '=') pad = (text[i + 2] == '=') ? 2 : 1;
        int v[4];
        for (int k = 0; k < 4 - pad; ++k) {
            v[k] = value(text[i + k]);
            if (v[k] < 0) throw CryptFormatError("Base64 text holds an invalid character at " + std::to_string(i + k));
        }
        for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
        // Joins four 6-bit values into 24 bits, with padding counted as zero. "TQ==" gives 19, 16,
        // 0, 0, so n = 0x4D0000, and with pad = 2 only the byte 0x4D is kept.
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

// ------------------------------------------------------------------------------------------ Ciphers

CryptUtils::Bytes CryptUtils::TripleDESEncrypt(const Bytes& data, const std::string& key, const std::string& iv) {
    Bytes k = AsciiBytes(key, "triple-DES key"), v = AsciiBytes(iv, "triple-DES IV");
    const EVP_CIPHER* c = TripleDesCipher(k.size());
    // In CBC mode the IV is one block long, which for triple-DES is 8 bytes whichever key length
    // is used.
    if (v.size() != 8) throw CryptCipherError("triple-DES IV must be 8 characters, got " + std::to_string(v.size()));
    return RunCipher(c, true, data, k, v);
}

// Needs the same key and IV as the encryption. The result has its padding removed and so has the
// original length.
CryptUtils::Bytes CryptUtils::TripleDESDecrypt(const Bytes& data, const std::string& key, const std::string& iv) {
    Bytes k = AsciiBytes(key, "triple-DES key"), v = AsciiBytes(iv, "triple-DES IV");
    const EVP_CIPHER* c = TripleDesCipher(k.size());
    if (v.size() != 8) throw CryptCipherError("triple-DES IV must be 8 characters, got " + std::to_string(v.size()));
    return RunCipher(c, false, data, k, v);
}

CryptUtils::Bytes CryptUtils::AESEncrypt(const Bytes& data, const std::string& key, const std::string& iv) {
    Bytes k = AsciiBytes(key, "AES key"), v = AsciiBytes(iv, "AES IV");
    const EVP_CIPHER* c = AesCipher(k.size());
    // The AES block is 16 bytes for each key size, so the IV stays at 16 characters even with a
    // 32-character key.
    if (v.size() != 16) throw CryptCipherError("AES IV must be 16 characters, got " + std::to_string(v.size()));
    return RunCipher(c, true, data, k, v);
}

CryptUtils::Bytes CryptUtils::AESDecrypt(const Bytes& data, const std::string& key, const std::string& iv) {
    Bytes k = AsciiBytes(key, "AES key"), v = AsciiBytes(iv, "AES IV");
    const EVP_CIPHER* c = AesCipher(k.size());
    if (v.size() != 16) throw CryptCipherError("AES IV must be 16 characters, got " + std::to_string(v.size()));
    return RunCipher(c, false, data, k, v);
}

// Masking comes before the cipher, so DecryptC has to unmask last. Five bytes of content pad to
// one 8-byte block, which becomes 12 Base64 characters.
std::string CryptUtils::EncryptC(const std::string& content, const std::string& pw, const std::string& iv) {
    Bytes b(content.begin(), content.end());
    Scramble(b, kTripleDesMaskEven, kTripleDesMaskOdd);
    return Base64Encode(TripleDESEncrypt(b, pw, iv));
}

// Malformed Base64 throws CryptFormatError before the key or IV is looked at.
std::string CryptUtils::DecryptC(const std::string& content, const std::string& pw, const std::string& iv) {
    Bytes b = TripleDESDecrypt(Base64Decode(content), pw, iv);
    Scramble(b, kTripleDesMaskEven, kTripleDesMaskOdd);
    return std::string(b.begin(), b.end());
}

// Has the shape of EncryptC with AES and the other pair of masks, so the two schemes cannot read
// each other's output. Five bytes of content pad to 16, which become 24 characters.
std::string CryptUtils::EncryptT(const std::string& content, const std::string& pw, const std::string& iv) {
    Bytes b(content.begin(), content.end());
    Scramble(b, kAesMaskEven, kAesMaskOdd);
    return Base64Encode(AESEncrypt(b, pw, iv));
}

std::string CryptUtils::DecryptT(const std::string& content, const std::string& pw, const std::string& iv) {
    Bytes b = AESDecrypt(Base64Decode(content), pw, iv);
    Scramble(b, kAesMaskEven, kAesMaskOdd);
    // Built from the byte range and not from a C string, so zero bytes in the content survive.
    return std::string(b.begin(), b.end());
}

std::string CryptUtils::Encrypt(const std::string& content, const std::string& pw, const std::string& iv, EncryptType type) {
    switch (type) {
        case EncryptType::C: return EncryptC(content, pw, iv);
        case EncryptType::T: return EncryptT(content, pw, iv);
        // This type ignores the key and IV, so neither is checked.
        case EncryptType::N: return content;
    }
    // Reached for numbers outside the enumeration, which ParseEncryptType lets through; no
    // exception is thrown for them.
    return "";
}

std::string CryptUtils::Decrypt(const std::string& content, const std::string& pw, const std::string& iv, EncryptType type) {
    switch (type) {
        case EncryptType::C: return DecryptC(content, pw, iv);
        case EncryptType::T: return DecryptT(content, pw, iv);
        case EncryptType::N: return content;
    }
    return "";
}

// Tries the exact names first and then a whole decimal number. "+2" gives T and "7" gives a value
// without a name, while "c", "-" and the empty string throw.
CryptUtils::EncryptType CryptUtils::ParseEncryptType(const std::string& name) {
    if (name == "C") return EncryptType::C;
    if (name == "T") return EncryptType::T;
    if (name == "N") return EncryptType::N;
    std::size_t i = (!name.empty() && (name[0] == '-' || name[0] == '+')) ? 1 : 0;
    // True only if something follows the optional sign, so a lone "-" never reaches stoi.
    bool digits = i < name.size();
    for (std::size_t k = i; k < name.size(); ++k)
        if (name[k] < '0' || name[k] > '9') digits = false;
    if (digits) {
        try {
            return static_cast<EncryptType>(std::stoi(name));
        } catch (const std::out_of_range&) {
        }
    }
    throw CryptNameError("'" + name + "' is not an EncryptType value name (C, T, N)");
}

std::string CryptUtils::Encrypt(const std::string& content, const std::string& pw, const std::string& iv,
                                const std::string& encryptType) {
    return Encrypt(content, pw, iv, ParseEncryptType(encryptType));
}

std::string CryptUtils::Decrypt(const std::string& content, const std::string& pw, const std::string& iv,
                                const std::string& encryptType) {
    return Decrypt(content, pw, iv, ParseEncryptType(encryptType));
}

// ------------------------------------------------------------------------------------ Text and files

CryptUtils::Bytes CryptUtils::EncodeText(const std::string& text, const std::string& encoding) {
    std::string target = CanonicalEncoding(encoding);
    // UTF-8 input is copied as it stands, without conversion or validation.
    if (target == "UTF-8") return Bytes(text.begin(), text.end());
    // The suffix asks iconv to approximate characters that the target lacks before it gives up on
    // them.
    iconv_t cd = iconv_open((target + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw CryptNameError("unknown text encoding '" + encoding + "'");
    Bytes out;
    char buf[1024];
    // Converts as much of [in, in+left) as the target takes; returns false at a byte it cannot take.
    auto convert = [&](char*& in, std::size_t& left) {
        while (left > 0) {
            char* outPtr = buf;
            std::size_t outLeft = sizeof(buf);
            std::size_t r = iconv(cd, &in, &left, &outPtr, &outLeft);
            // Output is kept before the error test, because iconv may have converted part of the
            // input before stopping.
            out.insert(out.end(), buf, outPtr);
            // E2BIG only means that `buf` is full, so the loop goes on with the advanced input.
            // Other errors leave `in` at the sequence that failed.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    };
    // iconv takes a pointer to non-const text, hence the copy.
    std::string in = text;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    while (!convert(inPtr, inLeft)) {
        // A byte that is not UTF-8 or has no counterpart in the target: write '?' and go on.
        ++inPtr;
        // Stepping past one byte guarantees progress; otherwise iconv would stop at the same place
        // forever.
        --inLeft;
        char q[] = "?";
        char* qPtr = q;
        std::size_t qLeft = 1;
        // The '?' is converted too, so that it has the target's width: in UTF-16LE it becomes 3F
        // 00.
        convert(qPtr, qLeft);
    }
    char* outPtr = buf;
    std::size_t outLeft = sizeof(buf);
    // A null input makes iconv write any closing shift sequence that a stateful encoding needs, so
    // this must follow the last conversion.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.insert(out.end(), buf, outPtr);
    iconv_close(cd);
    return out;
}

CryptUtils::Bytes CryptUtils::ReadAllBytes(const std::string& filePath) {
    std::error_code ec;
    // On some platforms a folder opens as a stream and fails only on reading, so it is ruled out
    // first. With `ec`, a missing path does not throw here but fails at the open below.
    if (std::filesystem::is_directory(filePath, ec))
        throw CryptFileError("cannot read file '" + filePath + "': it is a folder");
    std::ifstream f(filePath, std::ios::binary);
    if (!f) throw CryptFileError("cannot open file '" + filePath + "': " + std::strerror(errno));
    // The extra parentheses stop this from being parsed as a function declaration. An empty file
    // gives an empty array and is no error.
    Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw CryptFileError("cannot read file '" + filePath + "'");
    return b;
}
