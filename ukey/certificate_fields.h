// The parts of a key certificate that the report shows.
#pragma once

#include <openssl/x509.h>

#include <map>
#include <string>
#include <string_view>

#include "base/openssl_handles.h"

namespace tarnivel {

// The certificate in `bytes`, read as DER and else as PEM; empty when it is neither.
X509Ptr DecodeCertificate(std::string_view bytes);

// The name's attributes by OpenSSL short name ("C", "CN", "O", "OU", ...), values as UTF-8. An
// attribute type that occurs more than once keeps its last value; a value that cannot be
// converted to UTF-8 is left out.
std::map<std::string, std::string> _subject_as_map(const X509_NAME* name);

// "name=value," for each entry in name order.
std::string NameText(const std::map<std::string, std::string>& attributes);

// The serial as upper-case hexadecimal, two digits per byte, "0" for zero; empty when it cannot
// be converted.
std::string serialNumber(const X509* certificate);

// Start and end of validity in local time; a time that cannot be converted shows as the epoch.
std::string notBefor(const X509* certificate);
std::string notAfter(const X509* certificate);

}  // namespace tarnivel
