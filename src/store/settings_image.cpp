/*
 * Turns the settings, away and reminder rows and the rounding rules into one JSON text and back.
 * settingsImage builds it in a single SQLite JSON query. placeSettingsImage writes each field back
 * with json_extract and replaces every rounding rule. recordSettingsAsFound logs the current image
 * as a created change unless it equals the new-file image.
 */
#include "store/settings_image.hpp"

#include "core/change_stamp.hpp"

namespace hb::store {

namespace {

// A value a scalar subquery returns is plain text to json_object; json() makes it JSON again,
// so the rules are an array in the image and not a quoted string.
constexpr const char* kSettingsImage =
    "SELECT json_object('id','1','currency',s.currency,'globalRateCents',s.global_rate_cents,"
    "'rounding',json((SELECT json_group_array(json_object('projectId',project_id,'mode',mode,"
    "'minutes',minutes,'per',per)) FROM (SELECT * FROM rounding_rules ORDER BY project_id))),"
    "'away',json_object('awayMinutes',a.away_minutes,'longRunHours',a.long_run_hours),"
    "'reminder',json_object('enabled',json(CASE WHEN r.enabled THEN 'true' ELSE 'false' END),"
    "'time',r.time,'weekdays',r.weekdays))"
    " FROM settings s,away_settings a,reminder_settings r WHERE s.id=1 AND a.id=1 AND r.id=1";

// The settings of a file just made, the tables' defaults, in the same form: nothing to share.
constexpr const char* kNewSettingsImage =
    "SELECT json_object('id','1','currency','USD','globalRateCents',7500,'rounding',json('[]'),"
    "'away',json_object('awayMinutes',10,'longRunHours',10),"
    "'reminder',json_object('enabled',json('false'),'time','09:30','weekdays',31))";

}  // namespace

Result<std::string> settingsImage(Session& s) {
  auto st = HB_TRY(s.queryOne(kSettingsImage));
  return st.text(0);
}

Status placeSettingsImage(Session& s, const std::string& image) {
  // ?1 binds the one image text for every json_extract in the statement.
  HB_TRY(s.run(
      "UPDATE settings SET currency=json_extract(?1,'$.currency'),"
      "global_rate_cents=json_extract(?1,'$.globalRateCents') WHERE id=1",
      image));
  HB_TRY(s.run(
      "UPDATE away_settings SET away_minutes=json_extract(?1,'$.away.awayMinutes'),"
      "long_run_hours=json_extract(?1,'$.away.longRunHours') WHERE id=1",
      image));
  // A missing field extracts as NULL, which the NOT NULL columns reject; JSON true and false
  // extract as 1 and 0, which the enabled CHECK accepts.
  HB_TRY(s.run(
      "UPDATE reminder_settings SET enabled=json_extract(?1,'$.reminder.enabled'),"
      "time=json_extract(?1,'$.reminder.time'),weekdays=json_extract(?1,'$.reminder.weekdays')"
      " WHERE id=1",
      image));
  // Clearing every rule first makes the stored rules exactly the image's, so rules it leaves out
  // are gone; a missing rounding array inserts nothing.
  HB_TRY(s.run("DELETE FROM rounding_rules"));
  return s.run(
      "INSERT INTO rounding_rules(project_id,mode,minutes,per) SELECT"
      " json_extract(value,'$.projectId'),json_extract(value,'$.mode'),"
      "json_extract(value,'$.minutes'),json_extract(value,'$.per')"
      " FROM json_each(?1,'$.rounding')",
      image);
}

Status recordSettingsAsFound(Session& s, const std::string& computerId) {
  const std::string image = HB_TRY(settingsImage(s));
  // Both texts come from the same json_object layout, so settings still at the defaults (USD,
  // 7500, no rules) match exactly and nothing is written.
  if (image == HB_TRY(s.queryOne(kNewSettingsImage)).text(0)) return {};
  // base and before stay NULL because this is recorded as a creation.
  return s.run(
      "INSERT INTO changes(stamp,entity,record_id,kind,cause,base,before,after)"
      " VALUES(?,'settings',?,'created','sync',NULL,NULL,?)",
      stampText({0, 0, computerId}), kSettingsRecordId, image);
}

}  // namespace hb::store
