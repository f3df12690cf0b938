/*
 * Turns restore and import previews into JSON objects, one key per field, using camelCase names.
 */
#include "app/transfer_records.hpp"

namespace hb {

Json toJson(const RestorePreview& v) {
  Json j;
  j["backupId"] = v.backupId;
  j["projectCount"] = v.projectCount;
  j["entryCount"] = v.entryCount;
  j["restoresActiveTimer"] = v.restoresActiveTimer;
  j["currentTimerRunning"] = v.currentTimerRunning;
  return j;
}

Json toJson(const ImportPreview& v) {
  Json j;
  j["hasBackup"] = v.hasBackup;
  j["projectCount"] = v.projectCount;
  j["entryCount"] = v.entryCount;
  j["globalRateCents"] = v.globalRateCents;
  return j;
}

}  // namespace hb
