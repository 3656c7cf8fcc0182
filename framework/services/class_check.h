#pragma once
// ClassCheck: asks the version web service (SOAP over HTTPS) for the programs' latest
// versions and tells whether the caller's program has a newer one, with its version and
// download address. Addresses are returned, never opened. Late-bound as "ClassCheck".
//
// The service is configuration, in section "Services" of the application "Mendrova":
// VersionServiceUrl (an https address; the fixed path is added), VersionServiceNamespace
// (ending in "/"), and TrustedCertificates (a CA file; the system's authorities when
// empty).

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"

namespace mdv::framework {

inline constexpr const char* kServicesApp = "Mendrova";
inline constexpr const char* kServicesSection = "Services";

struct ProgramVersionRecord {
  std::int16_t ID = 0;
  std::string Nome;
  std::string DataAgg;
  std::int16_t V1_Major = 0;
  std::int16_t V2_Minor = 0;
  std::int16_t V3_Build = 0;
  std::int16_t V4_Revision = 0;
  std::string URL;
  std::string URLFullDownload;
};

class ClassCheck : public base::Dispatch<ClassCheck> {
 public:
  // The service's path after VersionServiceUrl and its operation.
  static constexpr const char* kServicePath = "/QuorvexService.asmx";
  static constexpr const char* kOperation = "GetDatiProgrammi";
  // Replies larger than this are cut off and count as failed.
  static constexpr std::size_t kMaxReply = 1 << 20;

  // True when a newer version with a download address exists. versioneAttuale is
  // major.minor.build.revision: fewer parts raise 9, a part that is no number 13, one
  // beyond 16 bits 6 (after a successful exchange). A call made while another waits
  // for its reply is refused (False, ERRORE says why).
  bool checkUpdates(std::int16_t IDSoftware, const std::string& versioneAttuale,
                    bool& AggiornamentoDisponibile, std::string& versioneAggiornamento,
                    std::string& urlDownload, std::string& ERRORE);
  bool AggiornamentoDisponibile() const { return available_; }
  const std::string& urlDownload() const { return url_; }
  const std::string& ERRORE() const { return error_; }
  // The records of the last reply (none after a reply without records).
  const std::vector<ProgramVersionRecord>& Records() const { return records_; }

  static std::vector<base::DispatchMember<ClassCheck>> Members();

 private:
  std::vector<ProgramVersionRecord> records_;
  bool available_ = false;
  std::string url_, error_;
};

// The request body: the SOAP 1.1 envelope asking `ns` for the operation.
std::string VersionServiceRequest(const std::string& ns);

}  // namespace mdv::framework
