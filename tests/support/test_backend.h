// The test console: a backend with no terminal. Keys come from a script, time is a virtual
// clock that only waits and polls advance (a 48-second delay takes no real time), and every
// presented frame is rendered so that a test can count the bytes a real terminal would get.
// When the program waits for a key and the script has run out, the run ends. It is test code, so
// it may look at the console's own state: a resize redraws the program's screen. A recording
// test console also keeps every frame it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

class TestBackend : public ConsoleBackend {
  public:
    explicit TestBackend(TimeOfDay start = {12, 0, 0, 0, 0}, TerminalSize size = {25, 80});

    // Script steps, in order.
    TestBackend& keys(std::string_view cp437);  // characters typed one after another
    TestBackend& key(uint8_t code);             // one character code
    TestBackend& extended(uint8_t scan);        // an extended key: 0 and its scan code
    TestBackend& pause(int ms);                 // the next key comes `ms` later
    TestBackend& resize(int rows, int cols);    // the terminal is resized at this point

    TerminalSize terminal_size() override { return size_; }
    void present(const Screen& s) override;
    void wait_for_input(int timeout_ms, bool for_key, KeyQueue& q) override;
    int64_t monotonic_ms() override { return now_ms_; }
    TimeOfDay time_of_day() override;
    void leave_program_screen() override { ++screen_leaves; }
    void finish(const std::string& last_text) override { final_text = last_text; }
    int run_child(const char* const argv[]) override;

    // Script steps not yet taken.
    size_t steps_left() const { return script_.size(); }

    // What the run left for the test to look at.
    int presents = 0;             // frames presented
    size_t bytes_sent = 0;        // bytes the renderer produced for them
    size_t last_frame_bytes = 0;  // bytes of the last frame that changed anything
    int screen_leaves = 0;        // restore_start_mode calls that left the screen
    std::string final_text;       // text left on the normal screen at the end
    std::vector<std::vector<std::string>> children;  // argument lists of child programs
    int child_status = 0;                            // what a child program returns (when not run)
    bool run_children = false;                       // run child programs for real

  private:
    struct Step {
        enum Kind { code, delay, resize_to } kind;
        uint8_t value = 0;
        int ms = 0;
        TerminalSize size{};
    };
    std::deque<Step> script_;
    int64_t now_ms_ = 0;
    int64_t ready_at_ = 0;  // when the next scripted key may arrive
    int64_t start_of_day_ms_;
    TerminalSize size_;
    Screen shown_;
    bool have_shown_ = false;
    Renderer renderer_;
};

// The test console that keeps every presented frame with the virtual time it came at.
class FrameRecorder : public TestBackend {
  public:
    using TestBackend::TestBackend;
    struct Frame {
        int64_t ms;
        Screen screen;
    };
    void present(const Screen& s) override;

    std::vector<Frame> frames;
};
