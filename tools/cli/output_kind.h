// What an output's name asks the tool to write. One table holds every
// extension the tool writes, with the form it stands for; a command refuses
// a name whose extension it does not write, naming those it does.
#pragma once

#include <string>

namespace zv::tool {

enum class OutputForm {
    kWav,   // a RIFF/WAVE file
    kBare,  // the bytes alone: raw PCM, or the coded stream without a container
    kPng,   // a PNG image
    kM4a,   // AAC in an MP4 audio file
};

// The forms a command writes.
struct OutputRule {
    const char* command;
    bool wav;
    bool bare;
    bool png;
    bool m4a;
};

constexpr OutputRule kDecodeOutputs{"decode", true, true, false, false};
constexpr OutputRule kDenoiseOutputs{"denoise", true, true, false, false};
constexpr OutputRule kEncodeOutputs{"encode", true, true, false, true};
constexpr OutputRule kSpectrogramOutputs{"spectrogram", false, false, true, false};

// The form `target` asks for: by its extension; the command's first form for
// a name without one or one of a device, FIFO or descriptor; bare for "-".
// `codec` is the codec written (none for PCM): some extensions hold only one
// codec's stream. `wav` (--wav) and `bare` (--raw) force the form and must
// not contradict the name's extension. Throws UsageError for an extension
// the command does not write, naming those it does.
OutputForm ChooseOutputForm(const std::string& target, const OutputRule& rule, const char* codec = nullptr,
                            bool wav = false, bool bare = false);

}  // namespace zv::tool
