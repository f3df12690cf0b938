/*
 * Decides what one instance-socket message may do. It is checked for size, parsed as a call
 * envelope and held to a fixed allow-list of timer and project calls, and only then dispatched to
 * the app. Every refusal is written in the same reply envelope as a failed call.
 */
#include "cli/channel.hpp"

#include <array>
#include <fmt/format.h>

#include "bridge/envelope.hpp"
#include "core/quoting.hpp"

namespace hb::cli {

namespace {

// offeredOnChannel searches this list linearly. A method missing here is refused even when the
// method table knows it.
constexpr std::array kOfferedMethods = {
    std::string_view("GetActiveTimer"), std::string_view("StartTimer"),
    std::string_view("PauseTimer"),     std::string_view("ResumeTimer"),
    std::string_view("StopTimer"),      std::string_view("ToggleTimer"),
    std::string_view("ListProjects"),
};

std::string refusedText(const std::string& reason) {
  return bridge::envelopeText(fail(ErrorKind::Invalid, "instance socket: " + reason));
}

}  // namespace

bool offeredOnChannel(std::string_view method) {
  for (auto m : kOfferedMethods)
    if (m == method) return true;
  return false;
}

std::string channelReply(App& app, std::string_view message) {
  if (message.size() > kMaxChannelMessageBytes) return oversizeReply();
  auto call = bridge::parseCall(message);
  if (!call) return refusedText(call.error().message);
  if (!offeredOnChannel(call->method))
    return refusedText("method " + quote(call->method) + " is not offered here");
  return bridge::envelopeText(bridge::dispatchText(app, *call));
}

std::string oversizeReply() {
  return refusedText(fmt::format("a message may hold at most {} bytes", kMaxChannelMessageBytes));
}

}  // namespace hb::cli
