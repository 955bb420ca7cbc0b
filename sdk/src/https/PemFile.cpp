#include "https/PemFile.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/FilePath.h"

namespace tls {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

BioPtr memoryBio(const std::string &pem) {
    return BioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
}

void freeInfos(STACK_OF(X509_INFO) * infos) { sk_X509_INFO_pop_free(infos, X509_INFO_free); }

}  // namespace

bool readPemFile(const std::filesystem::path &path, std::string &pem) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(platform::openFile(path, "rb"),
                                                           std::fclose);
    if (!file) return false;
    pem.clear();
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) pem.append(chunk, got);
    return std::ferror(file.get()) == 0;
}

bool holdsCertificate(const std::string &pem) {
    BioPtr bio = memoryBio(pem);
    if (!bio) return false;
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    return cert != nullptr;
}

// What X509_STORE_load_file does with a PEM file, from memory.
bool addPemFile(X509_STORE *store, const std::filesystem::path &path) {
    std::string pem;
    if (!readPemFile(path, pem)) return false;
    BioPtr bio = memoryBio(pem);
    if (!bio) return false;
    std::unique_ptr<STACK_OF(X509_INFO), decltype(&freeInfos)> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr), freeInfos);
    if (!infos) return false;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO *info = sk_X509_INFO_value(infos.get(), i);
        if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
        if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
    }
    return added > 0;
}

}  // namespace tls
