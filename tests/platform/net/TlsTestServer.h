// Test helpers: a certificate authority made at run time and a local HTTPS server on 127.0.0.1.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace nettest {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

inline KeyPtr NewKey() {
    KeyPtr k(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!k) throw std::runtime_error("key generation failed");
    return k;
}

inline void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error(std::string("bad extension ") + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

/// A certificate for `cn`; self-signed when `issuer` is null (then it is a CA).
inline CertPtr MakeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey,
                        const std::string& san, long serial) {
    CertPtr c(X509_new(), X509_free);
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509* iss = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(iss));
    if (!issuer) {
        AddExt(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE");
        AddExt(c.get(), c.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExt(c.get(), c.get(), NID_subject_key_identifier, "hash");
    } else {
        AddExt(c.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(c.get(), iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExt(c.get(), iss, NID_ext_key_usage, "serverAuth");
        AddExt(c.get(), iss, NID_subject_key_identifier, "hash");
        AddExt(c.get(), iss, NID_authority_key_identifier, "keyid:always");
        if (!san.empty()) AddExt(c.get(), iss, NID_subject_alt_name, san.c_str());
    }
    if (!X509_sign(c.get(), issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
    return c;
}

inline void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    if (cert) PEM_write_X509(f, cert);
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

/// Files of one authority and one server certificate it signed, in `dir`.
struct TlsFiles {
    std::string caFile;      ///< the authority's certificate (what a client trusts)
    std::string certFile;    ///< the server's certificate
    std::string keyFile;     ///< the server's private key
};

/// Makes an authority named `tag` and a server certificate for `san` (default: localhost and 127.0.0.1).
inline TlsFiles MakeTls(const std::string& dir, const std::string& tag,
                        const std::string& san = "DNS:localhost,IP:127.0.0.1") {
    KeyPtr caKey = NewKey();
    CertPtr ca = MakeCert(caKey.get(), "Test Authority " + tag, nullptr, nullptr, "", 1);
    KeyPtr srvKey = NewKey();
    CertPtr srv = MakeCert(srvKey.get(), "localhost", ca.get(), caKey.get(), san, 2);
    TlsFiles t{dir + "/" + tag + "-ca.pem", dir + "/" + tag + "-server.pem", dir + "/" + tag + "-server.key"};
    WritePem(t.caFile, ca.get(), nullptr);
    WritePem(t.certFile, srv.get(), nullptr);
    WritePem(t.keyFile, nullptr, srvKey.get());
    return t;
}

/// An HTTPS server on 127.0.0.1 on a free port, serving on its own thread until destroyed.
class HttpsServer {
public:
    explicit HttpsServer(const TlsFiles& tls) : mServer(tls.certFile.c_str(), tls.keyFile.c_str()) {
        if (!mServer.is_valid()) throw std::runtime_error("HTTPS server could not load its certificate");
        // One request per connection: a kept-alive idle connection would hold Stop() for its read timeout.
        mServer.set_keep_alive_max_count(1);
    }
    ~HttpsServer() { Stop(); }

    httplib::Server& server() { return mServer; }

    /// Binds and starts serving; returns the port.
    int Start() {
        mPort = mServer.bind_to_any_port("127.0.0.1");
        if (mPort <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
        mThread = std::thread([this] { mServer.listen_after_bind(); });
        for (int i = 0; i < 5000 && !mServer.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return mPort;
    }
    void Stop() {
        if (mThread.joinable()) {
            mServer.stop();
            mThread.join();
        }
    }
    int port() const { return mPort; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(mPort) + path;
    }

private:
    httplib::SSLServer mServer;
    std::thread mThread;
    int mPort = 0;
};

}  // namespace nettest
