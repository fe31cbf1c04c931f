// The scripted test console on its virtual clock.
#include "support/test_backend.h"

#include <algorithm>

#include "console/child_process.h"
#include "console/failure.h"

namespace {
constexpr int64_t ms_per_day = 24LL * 60 * 60 * 1000;
}

// The two sub-second fields are added together, so a start gives its fraction in one of them: 50
// hundredths alone make 500 ms.
TestBackend::TestBackend(TimeOfDay start, TerminalSize size)
    : start_of_day_ms_(((start.hours * 60LL + start.minutes) * 60 + start.seconds) * 1000 +
                       start.milliseconds + start.hundredths * 10),
      size_(size) {}

TestBackend& TestBackend::keys(std::string_view cp437) {
    for (unsigned char c : cp437)
        key(c);
    return *this;
}

TestBackend& TestBackend::key(uint8_t code) {
    script_.push_back({Step::code, code});
    return *this;
}

TestBackend& TestBackend::extended(uint8_t scan) {
    script_.push_back({Step::code, 0});
    script_.push_back({Step::code, scan});
    return *this;
}

TestBackend& TestBackend::pause(int ms) {
    script_.push_back({Step::delay, 0, ms});
    return *this;
}

TestBackend& TestBackend::resize(int rows, int cols) {
    script_.push_back({Step::resize_to, 0, 0, {rows, cols}});
    return *this;
}

void TestBackend::present(const Screen& s) {
    ++presents;
    std::string out;
    render_frame(have_shown_ ? &shown_ : nullptr, s, size_, out, renderer_);
    bytes_sent += out.size();
    if (!out.empty()) last_frame_bytes = out.size();
    shown_ = s;
    have_shown_ = true;
}

void TestBackend::wait_for_input(int timeout_ms, bool for_key, KeyQueue& q) {
    for (;;) {
        while (!script_.empty() && script_.front().kind == Step::delay) {
            // A pause is taken off the script once, when a wait first meets it, so later waits
            // don't start it again. Pauses in a row add up: at 0 ms, 100 and then 200 make the
            // next step due at 300.
            ready_at_ = std::max(ready_at_, now_ms_) + script_.front().ms;
            script_.pop_front();
        }
        if (!script_.empty() && script_.front().kind == Step::resize_to && ready_at_ <= now_ms_) {
            size_ = script_.front().size;
            script_.pop_front();
            have_shown_ = false;  // a resize redraws the whole terminal
            // The call is virtual, so a FrameRecorder keeps this redraw as a frame too.
            if (Console.on_program_screen) present(shown_);
            continue;
        }
        break;
    }
    if (script_.empty()) {
        // Codes still in the queue let the program go on; the run ends only when it wants a key
        // and none is left anywhere.
        if (for_key && q.count == 0) end_program(script_ended_exit_code);
        if (timeout_ms > 0) now_ms_ += timeout_ms;
        return;
    }
    if (ready_at_ > now_ms_) {
        // A negative timeout waits as long as the script needs. With a key due at 500 ms, waits of
        // 200 ms end at 200 and 400 without it, and the third moves the clock to 500, not 600, and
        // delivers it.
        if (timeout_ms >= 0 && now_ms_ + timeout_ms < ready_at_) {
            now_ms_ += timeout_ms;
            return;
        }
        now_ms_ = ready_at_;
    }
    // The step that has just come due may be a resize; the next call carries it out, so the caller
    // gets no key this time and has to wait again.
    if (script_.front().kind != Step::code) return;
    // A key is one code, or the 0 of an extended key together with its scan code.
    uint8_t code = script_.front().value;
    script_.pop_front();
    push_key_code(q, code);
    if (code == 0 && !script_.empty() && script_.front().kind == Step::code) {
        push_key_code(q, script_.front().value);
        script_.pop_front();
    }
    ready_at_ = now_ms_;
}

TimeOfDay TestBackend::time_of_day() {
    // The clock wraps at midnight: a start of 23:59:59 and 1500 ms on the clock give 0:00:00 with
    // 500 milliseconds, which are also its 50 hundredths.
    int64_t t = (start_of_day_ms_ + now_ms_) % ms_per_day;
    TimeOfDay d;
    d.milliseconds = static_cast<int>(t % 1000);
    d.hundredths = d.milliseconds / 10;
    t /= 1000;
    d.seconds = static_cast<int>(t % 60);
    t /= 60;
    d.minutes = static_cast<int>(t % 60);
    d.hours = static_cast<int>(t / 60);
    return d;
}

int TestBackend::run_child(const char* const argv[]) {
    std::vector<std::string> args;
    for (int i = 0; argv[i] != nullptr; ++i)
        args.emplace_back(argv[i]);
    children.push_back(args);
    if (!run_children) return child_status;
    // This -1 is what the caller gets if run_child_process sets no status.
    int status = -1;
    run_child_process(argv, ChildStreams{}, status);
    return status;
}

void FrameRecorder::present(const Screen& s) {
    // The frame is copied with the clock as it stands, even when it equals the one before and the
    // renderer has nothing to send.
    frames.push_back({monotonic_ms(), s});
    TestBackend::present(s);
}
