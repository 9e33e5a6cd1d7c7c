// ukey_bench: what one certificate costs the report, and ASN1_TIME_get beside OpenSSL's own
// conversion of the same times.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/openssl_handles.h"
#include "ukey/asn1_time.h"
#include "ukey/certificate_fields.h"

namespace tarnivel {
namespace {

// Four times covering both ASN.1 time types, written with Z and with a numeric offset, one with
// fractional seconds, so every measured loop converts the same mix.
std::vector<Asn1TimePtr> SampleTimes() {
  std::vector<Asn1TimePtr> times;
  for (const auto& [type, text] : std::vector<std::pair<int, std::string>>{
           {V_ASN1_UTCTIME, "240101000000Z"},
           {V_ASN1_UTCTIME, "491231235959+0800"},
           {V_ASN1_GENERALIZEDTIME, "21050630120000Z"},
           {V_ASN1_GENERALIZEDTIME, "20341231235959.123-0130"}}) {
    // ASN1_STRING_type_new gives an empty string of the chosen type; ASN1_STRING_set copies the
    // text in, and the vector takes ownership.
    Asn1TimePtr time(ASN1_STRING_type_new(type));
    ASN1_STRING_set(time.get(), text.data(), static_cast<int>(text.size()));
    times.push_back(std::move(time));
  }
  return times;
}

void BM_Asn1TimeGet(benchmark::State& state) {
  const std::vector<Asn1TimePtr> times = SampleTimes();
  for (auto _ : state) {
    for (const Asn1TimePtr& time : times)
      benchmark::DoNotOptimize(ASN1_TIME_get(time.get(), nullptr));
  }
  // One item per converted time, four per iteration, counted the same way as
  // BM_OpenSslTimeToTmAndDiff so the rates compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}
BENCHMARK(BM_Asn1TimeGet);

// The reference: OpenSSL's conversion to a calendar time and its difference from the epoch.
void BM_OpenSslTimeToTmAndDiff(benchmark::State& state) {
  const std::vector<Asn1TimePtr> times = SampleTimes();
  // With a null first argument ASN1_TIME_set allocates a new time; this one holds second 0, the
  // base for ASN1_TIME_diff.
  Asn1TimePtr epoch(ASN1_TIME_set(nullptr, 0));
  for (auto _ : state) {
    for (const Asn1TimePtr& time : times) {
      std::tm parsed{};
      int days = 0;
      int seconds = 0;
      benchmark::DoNotOptimize(ASN1_TIME_to_tm(time.get(), &parsed));
      benchmark::DoNotOptimize(ASN1_TIME_diff(&days, &seconds, epoch.get(), time.get()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(times.size()));
}
BENCHMARK(BM_OpenSslTimeToTmAndDiff);

// A key certificate like the banks issue: UTF8String names, so that nothing is printed.
std::string SampleCertificate() {
  const EvpPkeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr certificate(X509_new());
  X509_set_version(certificate.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 0x1A2B3C4D);
  for (X509_NAME* name :
       {X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())}) {
    // Subject and issuer receive the same four UTF8String entries, each appended at the end
    // (position -1).
    for (const auto& [field, value] : std::vector<std::pair<const char*, std::string>>{
             {"C", "CN"}, {"O", "Test Bank"}, {"OU", "Individual"}, {"CN", "张三@1234567890"}}) {
      X509_NAME_add_entry_by_txt(name, field, V_ASN1_UTF8STRING,
                                 reinterpret_cast<const unsigned char*>(value.data()),
                                 static_cast<int>(value.size()), -1, 0);
    }
  }
  Asn1TimePtr start(ASN1_TIME_set(nullptr, 1704067200));
  Asn1TimePtr end(ASN1_TIME_set(nullptr, 2051222400));
  X509_set1_notBefore(certificate.get(), start.get());
  X509_set1_notAfter(certificate.get(), end.get());
  X509_set_pubkey(certificate.get(), key.get());
  X509_sign(certificate.get(), key.get(), EVP_sha256());
  // With a null output pointer i2d_X509 allocates the encoding and stores its address in encoded;
  // der takes that buffer over.
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(certificate.get(), &encoded);
  const OpenSslMemoryPtr<unsigned char> der(encoded);
  return std::string(reinterpret_cast<const char*>(der.get()), static_cast<std::size_t>(length));
}

void BM_DescribeCertificate(benchmark::State& state) {
  // Overwrite flag 1 replaces any inherited TZ, so the date texts come out in the same zone on
  // every machine.
  setenv("TZ", "CST-8", 1);
  const std::string der = SampleCertificate();
  for (auto _ : state) {
    // Each iteration decodes the DER afresh and builds all five texts, measuring the whole cost of
    // describing one certificate.
    X509Ptr certificate = DecodeCertificate(der);
    std::string texts = serialNumber(certificate.get());
    texts += NameText(_subject_as_map(X509_get_subject_name(certificate.get())));
    texts += NameText(_subject_as_map(X509_get_issuer_name(certificate.get())));
    texts += notBefor(certificate.get());
    texts += notAfter(certificate.get());
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_DescribeCertificate);

// The reference: OpenSSL's decoding of the same certificate alone.
void BM_OpenSslDecodeOnly(benchmark::State& state) {
  const std::string der = SampleCertificate();
  for (auto _ : state) {
    // d2i_X509 advances the pointer past what it read, so it is reset to the start of der on every
    // iteration.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    benchmark::DoNotOptimize(certificate.get());
  }
}
BENCHMARK(BM_OpenSslDecodeOnly);

}  // namespace
}  // namespace tarnivel

BENCHMARK_MAIN();
