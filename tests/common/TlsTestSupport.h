#pragma once

// TLS pieces for the server tests: a self-signed certificate and a client's first bytes.

#include "suite/server/store/ServerSettings.h"

#include <QDir>
#include <QString>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <string>

namespace zbtest {

// Makes a self-signed certificate for 127.0.0.1 and its key in the data folder of the settings
// and names them there (not saved yet); false when openssl cannot.
inline bool UseTestCertificate(ServerSettings& s)
{
    const QString cert = QDir(s.dataDir).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(s.dataDir).filePath(QStringLiteral("key.pem"));
    if (std::system(QStringLiteral("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                   "-keyout '%1' -out '%2' >/dev/null 2>&1")
                        .arg(key, cert).toLocal8Bit().constData())
        != 0)
        return false;
    s.tlsCertificate = QStringLiteral("cert.pem");
    s.tlsPrivateKey = QStringLiteral("key.pem");
    return true;
}

// The first bytes a TLS client sends: its hello.
inline std::string ClientHello(SSL_CTX* context)
{
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    std::string hello(data, size_t(n > 0 ? n : 0));
    SSL_free(ssl);
    return hello;
}

} // namespace zbtest
