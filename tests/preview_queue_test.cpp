// The previews' queue on a lane the test steps by hand: the latest request wins.
#include "app/core/preview_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrano {
namespace {

class HeldLane final : public WorkLane, public RunObserver {
  public:
    bool start(Work work, std::function<void()> done) override {
        if (busy()) return false;
        work_ = std::move(work);
        done_ = std::move(done);
        cancelled_ = false;
        ++started_;
        return true;
    }
    void cancel() override { cancelled_ = true; }
    bool busy() const override { return work_ != nullptr; }
    bool cancel_requested() override { return cancelled_; }
    // The job under way runs to its end and hands back.
    void finish() {
        Work work = std::move(work_);
        std::function<void()> done = std::move(done_);
        work_ = nullptr;
        work(*this);
        done();
    }

    bool cancelled_ = false;
    int started_ = 0;

  private:
    Work work_;
    std::function<void()> done_;
};

PreviewRequest request(std::int64_t serial) {
    PreviewRequest r;
    r.serial = serial;
    r.input_path = "no such file.mid";
    return r;
}

struct QueueTest : ::testing::Test {
    HeldLane lane;
    std::vector<std::int64_t> done;
    PreviewQueue queue{lane, [this](PreviewOutcome outcome) { done.push_back(outcome.serial); }};
};

TEST_F(QueueTest, ANewerRequestCancelsTheRunningOneAndReplacesTheWaitingOne) {
    queue.start_preview(request(1));
    EXPECT_TRUE(lane.busy());
    EXPECT_FALSE(lane.cancelled_);
    queue.start_preview(request(2));
    EXPECT_TRUE(lane.cancelled_);
    queue.start_preview(request(3));
    EXPECT_EQ(lane.started_, 1);

    lane.finish();  // 1 ends; 3 starts at once, 2 never does
    EXPECT_EQ(done, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(lane.started_, 2);
    EXPECT_FALSE(lane.cancelled_);
    lane.finish();
    EXPECT_EQ(done, (std::vector<std::int64_t>{1, 3}));
    EXPECT_FALSE(lane.busy());
}

TEST_F(QueueTest, CancelStopsTheRunningOneAndDropsTheWaitingOne) {
    queue.start_preview(request(1));
    queue.start_preview(request(2));
    queue.cancel_preview();
    EXPECT_TRUE(lane.cancelled_);
    lane.finish();
    EXPECT_EQ(done, (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(lane.busy());

    // An idle queue starts the next request at once.
    queue.start_preview(request(4));
    lane.finish();
    EXPECT_EQ(done, (std::vector<std::int64_t>{1, 4}));
}

}  // namespace
}  // namespace veltrano
