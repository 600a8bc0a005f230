// The script face's streams on a POSIX system: the standard descriptors,
// the locale's character set, and the signals that end a run.
#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include "script/script_streams.h"

namespace vx {

namespace {

volatile std::sig_atomic_t end_signal = 0;

void OnEnd(int signo) {
    if (end_signal == 0) end_signal = signo;
}

constexpr std::array<int, 4> kEndSignals{SIGHUP, SIGTERM, SIGINT, SIGQUIT};

class PosixScriptMachine : public ScriptMachine {
public:
    void CheckOutsideEnd() override {
        if (end_signal != 0) throw OutsideEnd{end_signal};
    }
};

class PosixScriptStreams : public ScriptStreams {
public:
    PosixScriptStreams() {
        // A save that meets the file-size limit must fail with an error
        // that can be named, not end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        std::setlocale(LC_CTYPE, "");
        utf8_ = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    }
    ~PosixScriptStreams() override { ReleaseEndSignals(); }

    Platform& Machine() override { return machine_; }

    bool Write(std::string_view text, std::string& why) override {
        while (!text.empty()) {
            const ssize_t n = ::write(1, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = n < 0 ? std::strerror(errno) : "nothing written";
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    bool ReadInput(std::string& text, std::string& why) override {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (n == 0) return true;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }

    bool ShowsUtf8() const override { return utf8_; }

    void HoldEndSignals() override {
        if (held_) return;
        for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
            ::sigaction(kEndSignals[i], nullptr, &previous_[i]);
            // A signal ignored when the program started stays ignored
            // (nohup, a shell's background job).
            if (previous_[i].sa_handler == SIG_IGN) continue;
            struct sigaction now {};
            now.sa_handler = OnEnd;
            sigemptyset(&now.sa_mask);
            now.sa_flags = SA_RESTART;
            ::sigaction(kEndSignals[i], &now, nullptr);
        }
        held_ = true;
    }

    void ReleaseEndSignals() override {
        if (!held_) return;
        for (std::size_t i = 0; i < kEndSignals.size(); ++i) ::sigaction(kEndSignals[i], &previous_[i], nullptr);
        held_ = false;
    }

private:
    PosixScriptMachine machine_;
    bool utf8_ = false;
    bool held_ = false;
    std::array<struct sigaction, kEndSignals.size()> previous_{};
};

}  // namespace

std::unique_ptr<ScriptStreams> OpenScriptStreams() { return std::make_unique<PosixScriptStreams>(); }

}  // namespace vx
