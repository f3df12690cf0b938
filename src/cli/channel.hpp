#pragma once
// What the instance socket carries: one message per connection, the sender's end of the
// connection marking its end, and one reply. An empty message asks the app to show its main
// window (a second start of the app); any other message is one call in the bridge's envelope,
// {"method": name, "args": [...]}, answered with the bridge's reply envelope.
//
// The socket is owner-only, but any program of the user may write to it: a message is
// size-limited before it is read, and only the calls the command line makes are offered,
// so that no message does more than one of those.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace hb {
class App;
}

namespace hb::cli {

// The command line's largest call is a start with a description of a few kilobytes.
inline constexpr size_t kMaxChannelMessageBytes = 64 * 1024;
// A list of every project as its reply.
inline constexpr size_t kMaxChannelReplyBytes = 16 * 1024 * 1024;
// The app gives a sender this long to deliver the whole message and to take the reply;
// a silent or slow sender is then dropped.
inline constexpr std::chrono::seconds kChannelIoLimit{5};
// The app serves this many connections at once and drops further ones at once.
inline constexpr int kMaxChannelConnections = 8;

// Whether a method is offered on the socket.
bool offeredOnChannel(std::string_view method);

// The reply envelope to one non-empty message: the call's outcome, or a refusal of the
// message ("instance socket: ..."). Runs the call; any thread but the UI thread.
std::string channelReply(App& app, std::string_view message);

// The reply to a message larger than kMaxChannelMessageBytes.
std::string oversizeReply();

}  // namespace hb::cli
