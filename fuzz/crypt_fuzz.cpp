// libFuzzer target: arbitrary text as Base64 and as both cipher texts. Refusals are the documented errors,
// decoded Base64 bytes survive an encode and decode, and a text that decrypts encrypts back to one that
// decrypts to the same content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/CryptUtils.h"

namespace {
const std::string kDesKey = "0123456789abcdefghijklmn";
const std::string kDesIv = "12345678";
const std::string kAesKey = "0123456789abcdef0123456789abcdef";
const std::string kAesIv = "abcdef0123456789";

void Cipher(const std::string& text, CryptUtils::EncryptType type, const std::string& key, const std::string& iv) {
    std::string plain;
    try {
        plain = CryptUtils::Decrypt(text, key, iv, type);
    } catch (const CryptFormatError&) {
        return;
    } catch (const CryptCipherError&) {
        return;
    }
    const std::string again = CryptUtils::Encrypt(plain, key, iv, type);
    if (CryptUtils::Decrypt(again, key, iv, type) != plain) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const CryptUtils::Bytes bytes = CryptUtils::Base64Decode(text);
        // Unused low bits of the last group may differ from what the encoder writes; the bytes may not.
        if (CryptUtils::Base64Decode(CryptUtils::Base64Encode(bytes)) != bytes) __builtin_trap();
    } catch (const CryptFormatError&) {
    }
    Cipher(text, CryptUtils::EncryptType::C, kDesKey, kDesIv);
    Cipher(text, CryptUtils::EncryptType::T, kAesKey, kAesIv);
    try {
        (void)CryptUtils::ParseEncryptType(text);
    } catch (const CryptNameError&) {
    }
    return 0;
}
