// Telnet option answers, command stripping and output escaping (libtelnet).
#include "door/telnet.h"

#include <libtelnet.h>

#include <utility>

namespace door {
namespace {

// What we answer when the client asks. We never ask first.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

// libtelnet keeps `this` as its user pointer and hands it back to OnEvent, so the object must stay
// at one address while telnet_ lives; Transport forbids copying.
TelnetTransport::TelnetTransport(std::unique_ptr<Transport> raw) : raw_(std::move(raw)) {
  telnet_ = telnet_init(kOptions, &TelnetTransport::OnEvent, 0, this);
  // telnet_init gives null when it cannot allocate. With broken_ set, Read and Write return before
  // they would pass that null handle on.
  if (!telnet_) broken_ = true;
}

TelnetTransport::~TelnetTransport() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetTransport::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetTransport*>(self)->Handle(*event);
}

// Runs inside telnet_recv and telnet_send, so it only collects bytes and notes state. Read and
// Write pass the results on once libtelnet has returned.
void TelnetTransport::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      data_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      to_send_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_DO:
      // DO lets us send binary, so it governs output alone; a client's WILL BINARY concerns input
      // and leaves this flag as it is.
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == 4) {
        // The cast matters where char is signed: a width of 200 arrives as 0, 200 and would
        // otherwise read as -56.
        auto b = [&event](int i) { return static_cast<unsigned char>(event.sub.buffer[i]); };
        columns_ = b(0) << 8 | b(1);
        rows_ = b(2) << 8 | b(3);
      }
      break;
    case TELNET_EV_ERROR:
      broken_ = true;
      break;
    default:
      break;  // other commands (AYT, IP, GA...) and warnings are dropped
  }
}

bool TelnetTransport::SendReplies() {
  if (to_send_.empty()) return true;
  bool ok = raw_->Write(to_send_);
  to_send_.clear();
  return ok;
}

ReadStatus TelnetTransport::Read(std::string& out, int timeout_ms) {
  if (broken_) return ReadStatus::kClosed;
  std::string raw_bytes;
  ReadStatus status = raw_->Read(raw_bytes, timeout_ms);
  if (status != ReadStatus::kData) return status;
  // telnet_ remembers a half-received command between calls, so a sequence may be split over
  // several reads.
  telnet_recv(telnet_, raw_bytes.data(), raw_bytes.size());
  out += data_;
  data_.clear();
  // The decoded bytes are already in `out`, so input that came before a failure is not lost
  // although the status is kClosed.
  if (!SendReplies() || broken_) return ReadStatus::kClosed;
  return ReadStatus::kData;
}

bool TelnetTransport::Write(std::string_view bytes) {
  if (broken_) return false;
  std::string text;
  text.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text.push_back(bytes[i]);
    // A CR at the very end counts as lone, so CR LF must arrive within one call to stay a pair.
    bool lone_cr = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
    if (lone_cr && !binary_out_) text.push_back('\0');
  }
  // telnet_send doubles each 255 and returns the result through TELNET_EV_SEND into to_send_;
  // nothing reaches raw_ until SendReplies.
  telnet_send(telnet_, text.data(), text.size());
  return SendReplies();
}

void TelnetTransport::Close() { raw_->Close(); }

}  // namespace door
