// A RunObserver that remembers every call, for tests of progress and of the run's start and finish.
#pragma once

#include <string>
#include <vector>

#include "converter/run_observer.h"

namespace veltrano::test {

class RecordingObserver final : public RunObserver {
  public:
    void set_progress_maximum(float maximum) override {
        maxima.push_back(maximum);
        calls += "max ";
    }
    void set_progress_value(float value) override {
        values.push_back(value);
        calls += "value ";
    }
    void run_started() override { calls += "started "; }
    void run_finished() override { calls += "finished "; }

    std::vector<float> maxima;
    std::vector<float> values;
    std::string calls;
};

}  // namespace veltrano::test
