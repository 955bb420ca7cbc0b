// Files of PEM certificates, read with the system's own file functions (so
// a name in any script opens on Windows) and parsed from memory.
#pragma once

#include <filesystem>
#include <string>

struct x509_store_st;

namespace tls {

// The whole file at path; false when it cannot be read.
bool readPemFile(const std::filesystem::path &path, std::string &pem);

// Whether pem holds a certificate OpenSSL can read.
bool holdsCertificate(const std::string &pem);

// Adds every certificate and revocation list of the file at path to store;
// false when the file cannot be read or adds none.
bool addPemFile(x509_store_st *store, const std::filesystem::path &path);

}  // namespace tls
