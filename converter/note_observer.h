// A view's look at a run's notes, apart from the conversion and the decoder, so that a
// view includes this alone.
#pragma once

#include "converter/midi_event.h"

namespace veltrano {

// Sees every finished note of a conversion as well, for a view of the result; the
// notes a choice leaves out too, marked so.
class NoteObserver {
  public:
    virtual ~NoteObserver() = default;
    virtual void note(const FinishedNote& note) = 0;
};

}  // namespace veltrano
