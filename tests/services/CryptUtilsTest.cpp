// Known-answer and edge-case tests of the digests, Base64, cipher schemes and the asynchronous MD5.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <map>

#include "TestWorld.h"
#include "services/CryptUtils.h"

namespace {

using Bytes = CryptUtils::Bytes;

// Feeds CryptUtils fixed inputs and compares the results with values computed by other tools,
// mostly held in tables that the tests loop over. B turns a string into its bytes unchanged, so
// the text and byte overloads can be held to the same answer. Digest, Base64 and cipher tests are
// plain calls, while those that need files or the MD5 worker run in a world fixture, because
// asynchronous results arrive as frames are stepped. The failure tests also check the exception
// type, which tells a bad name, file, format or cipher input apart.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct DigestCase {
    std::string input;
    std::string md5;
    // The CRC is a signed 32-bit number, so a value with its top bit set is negative: CBF43926 is
    // 3421780262, and subtracting 4294967296 gives -873187034.
    std::int32_t crc;
};

// MD5 values from RFC 1321's test suite; CRC-32 values from zlib's crc32 (printed by Python's zlib.crc32).
const DigestCase kDigests[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E", 0},
    {"a", "0CC175B9C0F1B6A831C399E269772661", static_cast<std::int32_t>(0xE8B7BE43u)},
    {"abc", "900150983CD24FB0D6963F7D28E17F72", static_cast<std::int32_t>(0x352441C2u)},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0", 0x20159D7F},
    {"123456789", "25F9E794323B453885F5181F1B624D0B", -873187034},
    {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6", 0x414FA339},
};

TEST(CryptUtilsDigest, KnownAnswers) {
    for (const auto& c : kDigests) {
        SCOPED_TRACE(c.input);
        // The comparison is exact, so the digest must be upper-case hex with no separators.
        EXPECT_EQ(CryptUtils::Md5(c.input), c.md5);
        EXPECT_EQ(CryptUtils::Md5(B(c.input)), c.md5);
        EXPECT_EQ(CryptUtils::CRC32(c.input), c.crc);
        EXPECT_EQ(CryptUtils::CRC32(B(c.input)), c.crc);
    }
}

TEST(CryptUtilsDigest, CrcTableIsTheReflectedIeeeTable) {
    const std::uint32_t* t = CryptUtils::crcTable();
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x77073096u);
    // Index 128 has only bit 7 set. Seven right shifts bring that bit to the bottom without
    // dropping a 1, and the eighth XORs in the polynomial, so this entry is the reflected
    // polynomial itself.
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
}

TEST(CryptUtilsDigest, CrcBase64IsLittleEndianBytes) {
    // CBF43926 -> bytes 26 39 F4 CB.
    EXPECT_EQ(CryptUtils::CRC32Base64(std::string("123456789")), "Jjn0yw==");
    // Empty input has CRC 0, which is still written as four zero bytes. Four bytes always take
    // eight Base64 characters, the last two being padding.
    EXPECT_EQ(CryptUtils::CRC32Base64(Bytes{}), "AAAAAA==");
}

TEST(CryptUtilsDigest, TextEncodings) {
    // Values from `printf '模具' | iconv -t utf-16le | openssl md5`.
    EXPECT_EQ(CryptUtils::Md5(std::string("模具")), "75C6002562ACAE39E77888195F0E1C5F");
    // Naming UTF-8 gives the same digest as the overload without an encoding, so that overload
    // hashes the string's UTF-8 bytes as they are.
    EXPECT_EQ(CryptUtils::Md5("模具", "UTF-8"), "75C6002562ACAE39E77888195F0E1C5F");
    // "Unicode" means little-endian UTF-16 here, and must give the same digest as the explicit
    // name on the next line.
    EXPECT_EQ(CryptUtils::Md5("模具", "Unicode"), "33D755F2059475D287DBEAA1A1183E9C");
    EXPECT_EQ(CryptUtils::Md5("模具", "UTF-16LE"), "33D755F2059475D287DBEAA1A1183E9C");
    // Two characters become exactly four bytes, high byte first and with no byte order mark: A is
    // 0041 and 模 is 6A21.
    EXPECT_EQ(CryptUtils::EncodeText("A模", "BigEndianUnicode"), (Bytes{0x00, 'A', 0x6A, 0x21}));
    // ASCII lacks the characters: each becomes '?'.
    EXPECT_EQ(CryptUtils::EncodeText("a模b", "ASCII"), B("a?b"));
    EXPECT_EQ(CryptUtils::CRC32("123456789", "ASCII"), -873187034);
    // An unknown encoding name throws; it does not fall back to UTF-8, which would return a digest
    // of the wrong bytes.
    EXPECT_THROW(CryptUtils::Md5("x", "no-such-encoding"), CryptNameError);
}

class CryptUtilsFiles : public test::WorldTest {
protected:
    // The worker runs on wall time while frames are simulated: step frames until `done` holds, with a
    // generous wall-clock guard so a broken worker fails the test instead of hanging it.
    template <typename Pred>
    void FramesUntil(Pred done) {
        // Running out of time ends the loop without reporting anything, so each caller has to
        // check its results again afterwards.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            // Simulated frames pass far faster than real time, so the short sleep leaves the
            // worker time to run between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string Write(const std::string& name, const std::string& content) {
        std::string p = dataDir + "/" + name;
        // Binary mode keeps line ends from being translated on some platforms, which would change
        // the digests. The stream is a temporary, so it is flushed and closed at the end of this
        // statement, before the path is used.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
};

TEST_F(CryptUtilsFiles, FileDigestsMatchTheBytes) {
    std::string p = Write("nine.txt", "123456789");
    EXPECT_EQ(CryptUtils::Md5FromFile(p), "25F9E794323B453885F5181F1B624D0B");
    EXPECT_EQ(CryptUtils::CRC32FromFile(p), -873187034);
    EXPECT_EQ(CryptUtils::CRC32Base64FromFile(p), "Jjn0yw==");
    // An empty file is valid input and gives the digest of zero bytes, the same as the first row
    // of kDigests.
    EXPECT_EQ(CryptUtils::Md5FromFile(Write("empty", "")), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(CryptUtilsFiles, MissingFileThrowsBeforeAnythingStarts) {
    std::string missing = dataDir + "/nope.bin";
    EXPECT_THROW(CryptUtils::Md5FromFile(missing), CryptFileError);
    EXPECT_THROW(CryptUtils::CRC32FromFile(missing), CryptFileError);
    EXPECT_THROW(CryptUtils::CRC32Base64FromFile(missing), CryptFileError);
    EXPECT_THROW(CryptUtils::Md5FromFile(dataDir), CryptFileError);  // a folder
    bool called = false;
    // The asynchronous form reports a missing file by throwing from the call itself. The callback
    // is not used for errors, and no helper object may be left behind.
    EXPECT_THROW(CryptUtils::Md5FromFileAsyn(missing, [&](const std::string&) { called = true; }), CryptFileError);
    EXPECT_EQ(eng::GameObject::Find("__MD5Thread__"), nullptr);
    Frames(3);
    EXPECT_FALSE(called);
}

TEST_F(CryptUtilsFiles, OverlappingAsyncRequestsEachGetTheirOwnDigest) {
    std::string a = Write("a.txt", "abc");
    std::string b = Write("b.txt", "message digest");
    std::map<std::string, std::string> got;
    std::map<std::string, std::int64_t> frameOf;
    const std::int64_t requestFrame = eng::Time::frameCount();
    CryptUtils::Md5FromFileAsyn(a, [&](const std::string& d) { got["a"] = d; frameOf["a"] = eng::Time::frameCount(); });
    CryptUtils::Md5FromFileAsyn(b, [&](const std::string& d) { got["b"] = d; frameOf["b"] = eng::Time::frameCount(); });
    // Even a digest that is ready at once must wait: the callback may not run inside the request,
    // so callers can finish their own setup first.
    EXPECT_TRUE(got.empty()) << "callbacks never run during the request";
    EXPECT_NE(eng::GameObject::Find("__MD5Thread__"), nullptr);
    FramesUntil([&] { return got.size() == 2; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got["a"], "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(got["b"], "F96B697D7CB7938D525A2F31AAF161D0");
    EXPECT_GT(frameOf["a"], requestFrame);
    EXPECT_GT(frameOf["b"], requestFrame);
    // The helper object is looked for one frame after the last callback, as it may still exist
    // during the frame that delivers the result.
    Frames(1);
    EXPECT_EQ(eng::GameObject::Find("__MD5Thread__"), nullptr) << "each request's object is gone after its callback";
}

TEST_F(CryptUtilsFiles, ManyConcurrentRequestsNeverMixResults) {
    constexpr int kN = 16;
    std::vector<std::string> got(kN);
    std::vector<std::string> want(kN);
    for (int i = 0; i < kN; ++i) {
        // Each buffer has its own length, from 10000 to 55000 bytes, and its own fill value, so
        // all the digests differ and a swapped result shows up.
        Bytes data(10000 + i * 3000, static_cast<std::uint8_t>(i));
        // The expected digest has to be taken before the next line moves the buffer away.
        want[i] = CryptUtils::Md5(data);
        CryptUtils::Md5Asyn(std::move(data), [&got, i](const std::string& d) { got[i] = d; });
    }
    // The vector has its full size from the start, so each callback writes to its own slot and
    // nothing is reallocated. A digest is never empty, so an empty slot means a result still to
    // come.
    FramesUntil([&] { return std::none_of(got.begin(), got.end(), [](auto& g) { return g.empty(); }); });
    EXPECT_EQ(got, want);
    // Only checked for being set: the requests share this one value, and the order in which they
    // finish is not fixed.
    EXPECT_FALSE(CryptUtils::lastMd5Value.empty());
}

TEST_F(CryptUtilsFiles, AsyncRequestSurvivesSceneChangesAndWorldReset) {
    bool called = false;
    // Hashing 1048576 bytes takes the worker long enough that the reset is likely to come while
    // the request is still open.
    CryptUtils::Md5Asyn(Bytes(1 << 20, 7), [&](const std::string&) { called = true; });
    eng::World::Get().Reset();  // joins the worker; the callback is dropped with the object
    Frames(3);
    EXPECT_FALSE(called);
}

struct CipherCase {
    const char* name;
    // Both ciphers have the same signature, so plain function pointers let one loop run every row.
    CryptUtils::Bytes (*encrypt)(const Bytes&, const std::string&, const std::string&);
    CryptUtils::Bytes (*decrypt)(const Bytes&, const std::string&, const std::string&);
    // Key and IV are used as raw text bytes. The key's length picks the variant (16 or 24 for
    // triple DES; 16, 24 or 32 for AES), and the IV is one block long: 8 or 16 bytes.
    std::string key, iv, plain, base64;
};

// Expected values from `printf 'hello world' | openssl enc -<cipher> -K <hex key> -iv <hex iv> | base64`.
const CipherCase kCiphers[] = {
    {"des-ede (two-key)", &CryptUtils::TripleDESEncrypt, &CryptUtils::TripleDESDecrypt, "0123456789abcdef",
     "12345678", "hello world", "kKqlous6dJBeu9i8g1UWTw=="},
    // Two-key EDE is three-key EDE with K3 = K1.
    {"des-ede3 K3=K1", &CryptUtils::TripleDESEncrypt, &CryptUtils::TripleDESDecrypt, "0123456789abcdef01234567",
     "12345678", "hello world", "kKqlous6dJBeu9i8g1UWTw=="},
    {"des-ede3", &CryptUtils::TripleDESEncrypt, &CryptUtils::TripleDESDecrypt, "0123456789abcdefghijklmn",
     "12345678", "hello world", "fpGUzIJ6Ml25x2WFlxbMlw=="},
    {"aes-128", &CryptUtils::AESEncrypt, &CryptUtils::AESDecrypt, "0123456789abcdef", "abcdefghijklmnop",
     "hello world", "qqFFyNlv5MdO3lY3hBC3Qg=="},
    {"aes-192", &CryptUtils::AESEncrypt, &CryptUtils::AESDecrypt, "0123456789abcdef01234567", "abcdefghijklmnop",
     "hello world", "c0OaY2n1jV51ez90PmtH/g=="},
    {"aes-256", &CryptUtils::AESEncrypt, &CryptUtils::AESDecrypt, "0123456789abcdef0123456789abcdef",
     "abcdefghijklmnop", "hello world", "byJb3px2bNKLW6zO6qoA2g=="},
    {"aes-128 empty", &CryptUtils::AESEncrypt, &CryptUtils::AESDecrypt, "0123456789abcdef", "abcdefghijklmnop", "",
     "gdhetxVyVGOIr0wMPWN5FA=="},
};

// Padding is part of the expected text: the 11 bytes of "hello world" grow to 16 with either block
// size, and empty input still yields one full AES block.
TEST(CryptUtilsCipher, RawStepsMatchOpenSslCommandLine) {
    for (const auto& c : kCiphers) {
        SCOPED_TRACE(c.name);
        Bytes enc = c.encrypt(B(c.plain), c.key, c.iv);
        EXPECT_EQ(CryptUtils::Base64Encode(enc), c.base64);
        // Decryption starts from the fixed text and not from enc, so matching mistakes in both
        // directions cannot cancel out.
        EXPECT_EQ(c.decrypt(CryptUtils::Base64Decode(c.base64), c.key, c.iv), B(c.plain));
    }
}

TEST(CryptUtilsCipher, SchemesScrambleThenEncrypt) {
    // Expected: the UTF-8 bytes XORed with the scheme's masks, then openssl enc, then base64.
    const std::string text = "Mould Rush 模具";
    // The text is 17 bytes in UTF-8 (11 ASCII and two characters of 3 bytes). Blocks of 8 pad it
    // to 24 bytes, or 32 Base64 characters; the blocks of 16 in the next check pad it to 32 bytes,
    // or 44 characters.
    EXPECT_EQ(CryptUtils::EncryptC(text, "0123456789abcdef", "12345678"), "QGMK3HRgXp5JJwCvjbRuIM79je2Uvn/F");
    EXPECT_EQ(CryptUtils::EncryptT(text, "0123456789abcdef", "abcdefghijklmnop"),
              "GO+3lXc+kRfYD8NEctXfeUnwqiCPsohfF047MxFBNA0=");
    EXPECT_EQ(CryptUtils::DecryptC("QGMK3HRgXp5JJwCvjbRuIM79je2Uvn/F", "0123456789abcdef", "12345678"), text);
    EXPECT_EQ(CryptUtils::DecryptT("GO+3lXc+kRfYD8NEctXfeUnwqiCPsohfF047MxFBNA0=", "0123456789abcdef",
                                   "abcdefghijklmnop"),
              text);
}

TEST(CryptUtilsCipher, DispatchByTypeAndName) {
    const std::string k16 = "0123456789abcdef", iv8 = "12345678", iv16 = "abcdefghijklmnop";
    using T = CryptUtils::EncryptType;
    EXPECT_EQ(CryptUtils::Encrypt("plain", k16, iv8, T::N), "plain");
    EXPECT_EQ(CryptUtils::Decrypt("plain", k16, iv8, T::N), "plain");
    // A numeric type outside the enum yields an empty string in both directions and does not
    // throw.
    EXPECT_EQ(CryptUtils::Encrypt("plain", k16, iv8, static_cast<T>(7)), "");
    EXPECT_EQ(CryptUtils::Decrypt("plain", k16, iv8, static_cast<T>(0)), "");
    EXPECT_EQ(CryptUtils::Encrypt("x", k16, iv8, T::C), CryptUtils::EncryptC("x", k16, iv8));
    EXPECT_EQ(CryptUtils::Encrypt("x", k16, iv16, T::T), CryptUtils::EncryptT("x", k16, iv16));

    EXPECT_EQ(CryptUtils::Encrypt("x", k16, iv8, "C"), CryptUtils::EncryptC("x", k16, iv8));
    // The string form takes a number as well as a name: "2" selects T and "3" selects N, which
    // returns the text unchanged. A number that parses but matches no type, such as "9", acts like
    // an unknown enum value.
    EXPECT_EQ(CryptUtils::Decrypt(CryptUtils::EncryptT("x", k16, iv16), k16, iv16, "2"), "x");
    EXPECT_EQ(CryptUtils::Encrypt("x", k16, iv8, "3"), "x");
    EXPECT_EQ(CryptUtils::Encrypt("x", k16, iv8, "9"), "");
    // Names must match exactly: the case counts, spaces are not trimmed, and a digit followed by a
    // letter is neither a number nor a name.
    for (const char* bad : {"c", "n", "", "TripleDES", " C", "1x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CryptUtils::Encrypt("x", k16, iv8, std::string(bad)), CryptNameError);
    }
}

TEST(CryptUtilsCipher, BadKeysIvsAndCipherTextRaiseTypedErrors) {
    const std::string k16 = "0123456789abcdef";
    EXPECT_THROW(CryptUtils::EncryptC("x", "short", "12345678"), CryptCipherError);
    EXPECT_THROW(CryptUtils::EncryptC("x", "0123456789abcdef0", "12345678"), CryptCipherError);
    EXPECT_THROW(CryptUtils::EncryptC("x", k16, "1234567"), CryptCipherError);
    EXPECT_THROW(CryptUtils::EncryptT("x", "0123456789abcde", "abcdefghijklmnop"), CryptCipherError);
    EXPECT_THROW(CryptUtils::EncryptT("x", k16, "12345678"), CryptCipherError);
    // This key has 15 characters but 16 bytes in UTF-8, so a check of the byte count alone would
    // accept it.
    EXPECT_THROW(CryptUtils::EncryptC("x", "0123456789abcdé", "12345678"), CryptCipherError);

    const std::string good = CryptUtils::EncryptC("some secret text", k16, "12345678");
    // This fails in the Base64 step, before any cipher work, which is why the type differs from
    // the checks below.
    EXPECT_THROW(CryptUtils::DecryptC("not base64!", k16, "12345678"), CryptFormatError);
    EXPECT_THROW(CryptUtils::DecryptC(good.substr(0, good.size() - 4), k16, "12345678"), CryptCipherError)
        << "cut off by one block";
    // QUJD is valid Base64 for the three bytes ABC, so the decoding step passes and the cipher
    // step has to refuse the length.
    EXPECT_THROW(CryptUtils::DecryptC("QUJD", k16, "12345678"), CryptCipherError) << "not a whole block";
    EXPECT_THROW(CryptUtils::DecryptC(good, "fedcba9876543210", "12345678"), CryptCipherError) << "wrong key";
}

TEST(CryptUtilsBase64, RoundTripsAndRejectsDamage) {
    // Lengths 0 to 6 cover each remainder of a division by three, and so the endings with two, one
    // and no padding characters.
    struct { std::string plain, encoded; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},  // RFC 4648 test vectors
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CryptUtils::Base64Encode(B(c.plain)), c.encoded);
        EXPECT_EQ(CryptUtils::Base64Decode(c.encoded), B(c.plain));
    }
    // Every byte value once, including zero and those above 127. 256 leaves a remainder of 1 when
    // divided by 3, so the text also ends in padding.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(CryptUtils::Base64Decode(CryptUtils::Base64Encode(all)), all);
    // In order: a length that is no multiple of four, a character outside the alphabet, too much
    // padding, padding at the front, data after padding, and a space inside.
    for (const char* bad : {"Zg=", "Zm9v!A==", "Z===", "=Zm9", "Zg==Zg==", "Zm 9v"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CryptUtils::Base64Decode(bad), CryptFormatError);
    }
}

}  // namespace
