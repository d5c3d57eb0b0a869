#include "output_kind.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>

#include "tool_error.h"

namespace zv::tool {

namespace {

struct OutputKind {
    const char* extension;  // lower case, with its dot
    OutputForm form;
    const char* codec;  // the codec family whose stream alone it holds (a prefix of the name); null: PCM or any
    const char* what;   // how a refusal names it
};

// The extensions the tool writes, with the form each stands for.
constexpr std::array<OutputKind, 7> kOutputKinds = {{
    {".wav", OutputForm::kWav, nullptr, "WAV"},
    {".raw", OutputForm::kBare, nullptr, "the bare data"},
    {".pcm", OutputForm::kBare, nullptr, "the bare data"},
    {".aac", OutputForm::kBare, "aac", "ADTS frames of --codec aac"},
    {".m4a", OutputForm::kM4a, "aac", "MP4 audio of --codec aac"},
    {".g726", OutputForm::kBare, "g726", "code words of --codec g726-*"},
    {".png", OutputForm::kPng, nullptr, "PNG"},
}};

bool Writes(const OutputRule& rule, OutputForm form) {
    switch (form) {
        case OutputForm::kWav: return rule.wav;
        case OutputForm::kBare: return rule.bare;
        case OutputForm::kPng: return rule.png;
        case OutputForm::kM4a: return rule.m4a;
    }
    return false;
}

// Whether the command writes the kind: its form, and its codec when it holds one codec's stream.
bool Fits(const OutputKind& kind, const OutputRule& rule, const char* codec) {
    if (!Writes(rule, kind.form)) return false;
    return kind.codec == nullptr || (codec != nullptr && std::strncmp(codec, kind.codec, std::strlen(kind.codec)) == 0);
}

// ".flac" of "dir/x.FLAC"; none for a name without an extension.
std::optional<std::string> Extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name || dot + 1 == path.size()) return std::nullopt;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Whether the name leads to something other than a file: a device, a FIFO, a descriptor.
bool NamesNoFile(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// "decode writes .wav (WAV), .raw (the bare data) ...": for a codec's stream (encode) also
// the extensions of one codec's stream.
std::string WhatItWrites(const OutputRule& rule, const char* codec) {
    std::string text = std::string(rule.command) + " writes";
    const char* separator = " ";
    for (const OutputKind& kind : kOutputKinds) {
        if (!Writes(rule, kind.form) || (kind.codec != nullptr && codec == nullptr)) continue;
        text += separator + std::string(kind.extension) + " (" + kind.what + ")";
        separator = ", ";
    }
    return text;
}

OutputForm DefaultForm(const OutputRule& rule) {
    return rule.wav ? OutputForm::kWav : rule.png ? OutputForm::kPng : OutputForm::kBare;
}

}  // namespace

OutputForm ChooseOutputForm(const std::string& target, const OutputRule& rule, const char* codec, bool wav, bool bare) {
    std::optional<OutputForm> named;
    const std::optional<std::string> extension = Extension(target);
    if (target == "-") {
        named = OutputForm::kBare;
    } else if (extension && !NamesNoFile(target)) {
        for (const OutputKind& kind : kOutputKinds) {
            if (*extension == kind.extension && Fits(kind, rule, codec)) named = kind.form;
        }
        if (!named) {
            const std::string codecText = codec == nullptr ? "" : " of --codec " + std::string(codec);
            throw UsageError(WhatItWrites(rule, codec) + ", not " + *extension + codecText, target);
        }
    }
    const OutputForm form = named.value_or(DefaultForm(rule));
    const bool forced = wav || bare;
    if (!forced) return form;
    const OutputForm asked = wav ? OutputForm::kWav : OutputForm::kBare;
    if (named && asked != form && target != "-") {
        throw UsageError(std::string(wav ? "--wav" : "--raw") + " contradicts the name's " + *extension, target);
    }
    return asked;
}

}  // namespace zv::tool
