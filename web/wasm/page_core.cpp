// The page's core: the converter, the table sort, the roll and the device sound behind
// a few C exports for the page's worker. The page hands bytes in through buffers that
// these exports give out, and reads the texts back by pointer and length. One file at a
// time; every export runs to its end (the page cancels by ending the worker).
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/device_sound.h"
#include "app/core/note_roll.h"
#include "app/core/notes_form.h"
#include "app/core/roll_raster.h"
#include "app/core/run_summary.h"
#include "app/core/table_tune.h"
#include "converter/byte_source.h"
#include "converter/count_text.h"
#include "converter/event_listing.h"
#include "converter/midi_names.h"
#include "converter/note_choice.h"
#include "converter/run_observer.h"
#include "converter/status.h"
#include "converter/track_info.h"
#include "web/wasm/page_run.h"
#include "web/wasm/page_text.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(name)))

// The page's progress bar, in the page's worker.
extern "C" __attribute__((import_module("page"), import_name("progress"))) void page_progress(
    double fraction);

namespace veltrano {
namespace {

// What each of `text_data(n)` holds.
enum Text : int {
    kRecords,  // RES_FILE.TXT
    kTable,    // mdl1.tra
    kListing,  // ##mdl.lst
    kInfo,     // the tracks, as JSON
    kResult,   // the last run's result, as JSON
    kTexts
};
// The first three are the outputs, as large as the file makes them.
constexpr int kOutputs = kInfo;

struct Page {
    PageText input;
    std::string name = "(memory)";
    std::string in_text;  // what the page writes in by text_buffer: a name, a typed value
    NoteChoice choice;
    FileInfo info;
    NotesForm form;
    PageText outputs[kOutputs];
    std::string texts[kTexts];
    RollNotes roll;
    RollView view;
    RollRows rows;
    std::vector<float> sound;
};

Page& page() {
    static Page the_page;
    return the_page;
}

class PageProgress final : public RunObserver {
  public:
    void set_progress_maximum(float maximum) override { maximum_ = maximum; }
    void set_progress_value(float value) override {
        if (maximum_ <= 0) return;
        const double fraction = static_cast<double>(value) / maximum_;
        // A message per percent is plenty for the bar.
        if (fraction - shown_ < 0.01 && fraction < 1.0) return;
        shown_ = fraction;
        page_progress(fraction);
    }

  private:
    float maximum_ = 0;
    double shown_ = -1;
};

void add_json_string(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
            continue;
        }
        // The bytes of a name as Latin-1, as a text of the file's time would mean them.
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    out += '"';
}

void add_field(std::string& out, const char* name, std::int64_t value) {
    out += '"';
    out += name;
    out += "\":" + std::to_string(value) + ",";
}

void add_field(std::string& out, const char* name, const std::string& value) {
    out += '"';
    out += name;
    out += "\":";
    add_json_string(out, value);
    out += ',';
}

void close_object(std::string& out) {
    if (!out.empty() && out.back() == ',') out.pop_back();
    out += '}';
}

std::string result_json(const RunResult& result) {
    std::string out = "{";
    add_field(out, "status", result.status_code());
    add_field(out, "message", result.message);
    add_field(out, "warning", result.warning);
    add_field(out, "notes_written", result.notes_written);
    add_field(out, "commented", result.commented_records);
    add_field(out, "left_out", result.notes_left_out);
    add_field(out, "last_start_ms", static_cast<std::int64_t>(result.last_start_ms));
    // The desktop window's summary, in its words.
    const RunSummary summary = run_summary(result, page().name, "", page().choice.chooses());
    add_field(out, "counts", summary.counts);
    add_field(out, "left_out_text", summary.left_out);
    add_field(out, "length", summary.length);
    add_field(out, "warning_line", summary.warning_line);
    close_object(out);
    return out;
}

std::string track_json(const TrackInfo& track) {
    std::string out = "{";
    add_field(out, "index", track.index);
    add_field(out, "name", track.name);
    add_field(out, "notes", track.notes);
    add_field(out, "notes_text", grouped(track.notes));
    add_field(out, "low", track.lowest_key);
    add_field(out, "high", track.highest_key);
    add_field(out, "low_name", track.notes > 0 ? key_name(track.lowest_key) : "");
    add_field(out, "high_name", track.notes > 0 ? key_name(track.highest_key) : "");
    add_field(out, "drums", track.drums ? 1 : 0);
    add_field(out, "line", track_line(track));
    out += "\"channels\":[";
    for (const ChannelUse& use : track.channels) {
        out += '{';
        add_field(out, "channel", use.channel);
        add_field(out, "program", use.program);
        // As --info names it: channel 10 plays the kit whatever its program.
        const std::string program = use.channel == kDrumChannel ? "drums"
                                    : use.program < 0           ? "no program"
                                                                : gm_program_name(use.program);
        add_field(out, "program_name", program);
        add_field(out, "notes_text", grouped(use.notes));
        close_object(out);
        out += ',';
    }
    if (out.back() == ',') out.pop_back();
    out += "]}";
    return out;
}

}  // namespace
}  // namespace veltrano

using veltrano::page;

namespace veltrano {
namespace {

// What the last file left, let go before the next one is read or run.
void release_outputs() {
    for (PageText& text : page().outputs)
        text.clear();
    page().roll.clear();
    std::vector<float>().swap(page().sound);
}

}  // namespace
}  // namespace veltrano

// Room for the file's `size` bytes, which the page then copies in; after set_name, as
// its failure names the file. Null when memory runs out, with the command line's
// message for it in text 4.
PAGE_EXPORT("input_buffer") char* input_buffer(std::uint32_t size) {
    veltrano::Page& p = page();
    veltrano::release_outputs();
    p.info = {};
    if (!p.input.resize(size)) {
        p.texts[veltrano::kResult] = veltrano::cannot_read_message(p.name, "out of memory");
        return nullptr;
    }
    return p.input.data();
}

// Room for a short text (the file's name) before set_name.
PAGE_EXPORT("text_buffer") char* text_buffer(std::uint32_t size) {
    page().in_text.assign(size, '\0');
    return page().in_text.data();
}

// The listing's and the messages' name of the file: the name the page was given.
PAGE_EXPORT("set_name") void set_name() {
    page().name = page().in_text;
}

// The key the text written by text_buffer names, as the window's range fields read it;
// -1 when it names none.
PAGE_EXPORT("key_of_text") int page_key_of_text() {
    return veltrano::key_of_text(page().in_text);
}

namespace veltrano {
namespace {

std::string_view text_of(int which) {
    if (which >= 0 && which < kOutputs) return page().outputs[which].view();
    if (which >= kOutputs && which < kTexts) return page().texts[which];
    return {};
}

}  // namespace
}  // namespace veltrano

PAGE_EXPORT("text_data") const char* text_data(int which) {
    return veltrano::text_of(which).data();
}

PAGE_EXPORT("text_size") std::uint32_t text_size(int which) {
    return static_cast<std::uint32_t>(veltrano::text_of(which).size());
}

// The tracks, as --info reads them, into text 3 with the form of the choice set for
// them; the status code. The choice starts as every note.
PAGE_EXPORT("track_info") int track_info() {
    veltrano::Page& p = page();
    veltrano::MemorySource source(p.input.view());
    p.info = veltrano::read_track_info(source, static_cast<std::int64_t>(p.input.size()), p.name);
    p.choice = {};
    p.form = veltrano::notes_form(p.info, p.choice);
    std::string out = "{\"result\":" + veltrano::result_json(p.info.result) + ",\"tracks\":[";
    for (const veltrano::TrackInfo& track : p.info.tracks)
        out += veltrano::track_json(track) + ",";
    if (out.back() == ',') out.pop_back();
    out += "]}";
    p.texts[veltrano::kInfo] = std::move(out);
    return p.info.result.status_code();
}

// The form's boxes into text 4 as JSON: each track row and channel row with its label,
// whether it has a box and whether it is checked; skip drums and top voice.
PAGE_EXPORT("form_state") void form_state() {
    const veltrano::NotesForm& form = page().form;
    std::string out = "{\"tracks\":[";
    const auto rows = [&out](const std::vector<veltrano::ChoiceRow>& list) {
        for (const veltrano::ChoiceRow& row : list) {
            out += '{';
            veltrano::add_field(out, "number", row.number);
            veltrano::add_field(out, "label", row.label);
            veltrano::add_field(out, "checked", row.checked ? 1 : 0);
            veltrano::add_field(out, "has_box", row.has_box ? 1 : 0);
            veltrano::close_object(out);
            out += ',';
        }
        if (out.back() == ',') out.pop_back();
    };
    rows(form.tracks);
    out += "],\"channels\":[";
    rows(form.channels);
    out += "],";
    veltrano::add_field(out, "skip_drums", form.skip_drums ? 1 : 0);
    veltrano::add_field(out, "top_voice", form.top_voice ? 1 : 0);
    veltrano::close_object(out);
    page().texts[veltrano::kResult] = std::move(out);
}

// The form's buttons and boxes, as the window's dialog has them.
PAGE_EXPORT("form_all_tracks") void form_all_tracks(int checked) {
    page().form.check_all_tracks(checked != 0);
}

PAGE_EXPORT("form_only_track") void form_only_track(int row) {
    page().form.only_track(static_cast<std::size_t>(row));
}

PAGE_EXPORT("form_track") void form_track(int row, int checked) {
    std::vector<veltrano::ChoiceRow>& tracks = page().form.tracks;
    if (row >= 0 && static_cast<std::size_t>(row) < tracks.size() && tracks[row].has_box)
        tracks[static_cast<std::size_t>(row)].checked = checked != 0;
}

PAGE_EXPORT("form_channel") void form_channel(int row, int checked) {
    page().form.set_channel_checked(static_cast<std::size_t>(row), checked != 0);
}

PAGE_EXPORT("form_skip_drums") void form_skip_drums(int skip) {
    page().form.set_skip_drums(skip != 0);
}

PAGE_EXPORT("form_top_voice") void form_top_voice(int top) {
    page().form.top_voice = top != 0;
}

// The choice of the form with the typed transpose and range, held to the command line's
// rules: 0 when taken, else 1 with the command line's message in text 4, naming the
// value as the user typed it when the page wrote that in by text_buffer ("" for the
// value as the command line writes it).
PAGE_EXPORT("form_apply")
int form_apply(int transpose, int has_range, int range_low, int range_high) {
    veltrano::Page& p = page();
    veltrano::NoteChoice choice = p.form.choice();
    // The form's own limits clamp; the page refuses instead, as the command line does.
    choice.transpose = transpose;
    choice.has_range = has_range != 0;
    choice.range_low = choice.has_range ? range_low : 0;
    choice.range_high = choice.has_range ? range_high : 127;
    const veltrano::ChoiceCheck check = veltrano::validate(choice);
    if (!check.ok()) {
        p.texts[veltrano::kResult] = check.message(p.in_text.empty() ? check.value : p.in_text);
        return 1;
    }
    p.choice = std::move(choice);
    return 0;
}

// RES_FILE.TXT into text 0, and when the run succeeds mdl1.tra into text 1, as the
// command line leaves them; the roll's notes kept. The result in text 4; the status code.
PAGE_EXPORT("convert") int convert() {
    veltrano::Page& p = page();
    veltrano::release_outputs();
    veltrano::PageProgress progress;
    veltrano::PageRun run =
        veltrano::run_page_conversion(p.input.view(), p.name, p.choice, p.roll, progress);
    p.outputs[veltrano::kRecords] = std::move(run.records);
    p.outputs[veltrano::kTable] = std::move(run.table);
    p.texts[veltrano::kResult] = veltrano::result_json(run.result);
    return run.result.status_code();
}

// ##mdl.lst into text 2, as --list writes it; the result in text 4; the status code.
PAGE_EXPORT("list") int list() {
    veltrano::Page& p = page();
    veltrano::PageText& text = p.outputs[veltrano::kListing];
    text.clear();
    veltrano::MemorySource source(p.input.view());
    veltrano::PageTextSink listing(text);
    veltrano::PageProgress progress;
    progress.run_started();
    const veltrano::RunResult result =
        veltrano::list_events(source, static_cast<std::int64_t>(p.input.size()), p.name, listing,
                              "##mdl.lst", progress, {}, p.choice);
    progress.run_finished();
    p.texts[veltrano::kResult] = veltrano::result_json(result);
    return result.status_code();
}

// The time across the roll, as the window's roll has it: the whole piece in `width`
// pixels, the wheel's zoom about `x`, the drag's pan; 0 the left edge's time, 1 the scale.
PAGE_EXPORT("view_whole") void view_whole(int width) {
    page().view = veltrano::RollView::whole(page().roll.last_end_ms(), width);
}

PAGE_EXPORT("view_zoom") void view_zoom(double factor, int x) {
    page().view.zoom(factor, x);
}

PAGE_EXPORT("view_pan") void view_pan(int dx) {
    page().view.pan(dx);
}

PAGE_EXPORT("view_value") double view_value(int which) {
    const veltrano::RollView& view = page().view;
    switch (which) {
        case 0:
            return view.first_ms;
        case 1:
            return view.ms_per_pixel;
        default:
            return view.shows_whole() ? 1 : 0;
    }
}

// The roll as every face draws it (the brain's raster) for keys `low_key` to
// `high_key` in `height` plot pixels, the view's width across, into text 4 as JSON:
// {"outlined", "notes": [x, y, width, height, kind, ...], "octaves": [y, key, ...],
//  "wraps": [x, ...], "ticks": [[x, "m:ss.cc"], ...]}.
PAGE_EXPORT("roll_raster")
void roll_raster(int low_key, int high_key, int height, int min_tick_gap) {
    veltrano::Page& p = page();
    p.rows = {low_key, high_key, height};
    const veltrano::RollRaster raster =
        veltrano::roll_raster(&p.roll, p.view, p.rows, p.view.width, -1, min_tick_gap);
    std::string out = "{\"outlined\":" + std::to_string(raster.outlined ? 1 : 0) + ",\"notes\":[";
    for (const veltrano::RollRect& r : raster.notes)
        out += std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) +
               "," + std::to_string(r.height) + "," + std::to_string(static_cast<int>(r.kind)) +
               ",";
    if (out.back() == ',') out.pop_back();
    out += "],\"octaves\":[";
    for (const veltrano::RollLine& line : raster.octaves)
        out += std::to_string(line.at) + "," + std::to_string(line.value) + ",";
    if (out.back() == ',') out.pop_back();
    out += "],\"wraps\":[";
    for (const veltrano::RollLine& line : raster.wraps)
        out += std::to_string(line.at) + ",";
    if (out.back() == ',') out.pop_back();
    out += "],\"ticks\":[";
    for (const veltrano::RollLine& tick : raster.ticks) {
        out += "[" + std::to_string(tick.at) + ",";
        veltrano::add_json_string(out, veltrano::minutes_text(static_cast<double>(tick.value)));
        out += "],";
    }
    if (out.back() == ',') out.pop_back();
    p.texts[veltrano::kResult] = out + "]}";
}

// The roll's extent: 0 the last end in ms, 1 the lowest key, 2 the highest, 3 the notes.
PAGE_EXPORT("roll_extent") double roll_extent(int which) {
    const veltrano::RollNotes& roll = page().roll;
    switch (which) {
        case 0:
            return roll.last_end_ms();
        case 1:
            return roll.lowest_key();
        case 2:
            return roll.highest_key();
        default:
            return static_cast<double>(roll.size());
    }
}

// The note under plot pixel (x, y) of the last raster into text 4 as JSON, or "" for
// none; 1 when found.
PAGE_EXPORT("roll_find") int roll_find(double x, double y) {
    veltrano::Page& p = page();
    veltrano::RollNote note;
    std::string& out = p.texts[veltrano::kResult];
    out.clear();
    const int key = p.rows.key_at(y);
    if (key < p.rows.low_key || key > p.rows.high_key) return 0;
    if (!p.roll.find(key, p.view.time_at(x), p.view.time_at(x + 1), note)) return 0;
    out = "{";
    veltrano::add_field(out, "start_ms", note.start_ms);
    veltrano::add_field(out, "end_ms", note.end_ms);
    veltrano::add_field(out, "key", note.key);
    veltrano::add_field(out, "key_name", veltrano::key_name(note.key));
    veltrano::add_field(out, "start", veltrano::minutes_text(note.start_ms));
    veltrano::add_field(out, "end", veltrano::minutes_text(note.end_ms));
    veltrano::add_field(out, "kind", static_cast<int>(note.kind));
    veltrano::add_field(out, "track", note.track);
    veltrano::add_field(out, "channel", note.channel);
    veltrano::close_object(out);
    return 1;
}

// The device's sound of the converted table at `sample_rate`: its samples (mono float).
PAGE_EXPORT("device_sound") const float* device_sound(int sample_rate) {
    veltrano::Page& p = page();
    p.sound = veltrano::device_sound(veltrano::table_sounds(p.roll.table_records()), sample_rate);
    return p.sound.data();
}

PAGE_EXPORT("device_sound_size") std::uint32_t device_sound_size() {
    return static_cast<std::uint32_t>(page().sound.size());
}
