// Owner types for OpenSSL handles.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace tarnivel {

// EVP_MD_CTX_free releases the context whether or not it was finished; Digest holds one of these.
struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

// Each owner calls the free function that matches its type, and unique_ptr never calls it on null.
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

struct EvpPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;

struct EvpCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxFree>;

struct OsslDecoderCtxFree {
  void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};
using OsslDecoderCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, OsslDecoderCtxFree>;

struct OsslEncoderCtxFree {
  void operator()(OSSL_ENCODER_CTX* context) const { OSSL_ENCODER_CTX_free(context); }
};
using OsslEncoderCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, OsslEncoderCtxFree>;

// Frees one reference to the certificate.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Only for names the caller owns; a name from X509_get_subject_name belongs to its certificate.
struct X509NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using X509NamePtr = std::unique_ptr<X509_NAME, X509NameFree>;

// ASN1_TIME, ASN1_INTEGER and ASN1_STRING are one C type; each has its own free function.
struct Asn1StringFree {
  void operator()(ASN1_STRING* text) const { ASN1_STRING_free(text); }
};
using Asn1StringPtr = std::unique_ptr<ASN1_STRING, Asn1StringFree>;

struct Asn1TimeFree {
  void operator()(ASN1_TIME* time) const { ASN1_TIME_free(time); }
};
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, Asn1TimeFree>;

struct Asn1IntegerFree {
  void operator()(ASN1_INTEGER* number) const { ASN1_INTEGER_free(number); }
};
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, Asn1IntegerFree>;

// BIO_free frees this one BIO, not any chain behind it.
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// BN_free does not wipe the number first; BN_clear_free would.
struct BignumFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;

// Memory that OpenSSL allocated for the caller (BN_bn2hex, ASN1_STRING_to_UTF8).
struct OpenSslFree {
  // Such memory must go back through OPENSSL_free, not free().
  void operator()(void* memory) const { OPENSSL_free(memory); }
};
template <typename T>
using OpenSslMemoryPtr = std::unique_ptr<T, OpenSslFree>;

}  // namespace tarnivel
