// zidovave._zidovave: the library's readers, codec objects and noise
// suppression channels for Python, and the tool's conversion into WAV
// files. The package `zidovave` wraps it; see its docstrings. Every call
// that decodes, encodes or touches a file runs without the interpreter's
// lock, so threads work in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "buffer_codec.h"
#include "denoise_stream.h"
#include "file_converter.h"
#include "format_tags.h"
#include "module_error.h"
#include "reader.h"
#include "tool_error.h"
#include "wav_metadata.h"

namespace py = pybind11;

namespace zv::python {

namespace {

using Release = py::call_guard<py::gil_scoped_release>;
// tag, name, rate, channels, bits, block align
using FormatFields = std::tuple<uint16_t, std::string, uint32_t, uint16_t, uint16_t, uint16_t>;
// name, version, layer, rate, channels, bit rate in kbit/s, leading header
using MpegFields = std::tuple<std::string, std::string, int, uint32_t, uint16_t, uint32_t, std::string>;
using StartFields = std::tuple<int, int, int, int, int, int, int>;
// year, month, weekday (Sunday 0), day, hour, minute, second, millisecond
using SystemTimeFields = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t>;

// PCM bytes as an array of shape (frames, channels) that owns them.
template <typename Sample>
py::array TypedArray(std::vector<uint8_t>&& bytes, uint16_t channels) {
    // The division drops a part frame: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
    // frames.
    const auto frames = static_cast<py::ssize_t>(bytes.size() / (sizeof(Sample) * channels));
    const std::vector<py::ssize_t> shape = {frames, channels};
    if (frames == 0) return py::array_t<Sample>(shape);
    // The vector moves to the heap so that its bytes outlive this call. The array refers to them
    // without a copy, and the capsule, held as the array's base, deletes the vector when the last
    // array using it goes.
    auto* owned = new std::vector<uint8_t>(std::move(bytes));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    return py::array_t<Sample>(shape, reinterpret_cast<const Sample*>(owned->data()), owner);
}

// A reader's buffer as an array of shape (frames, channels) that owns it.
template <typename Sample>
py::array OwnedArray(ReadBuffer&& buffer, uint16_t channels) {
    // Counted before Release, which gives up the buffer's block.
    const auto frames = static_cast<py::ssize_t>(buffer.size() / (sizeof(Sample) * channels));
    const std::vector<py::ssize_t> shape = {frames, channels};
    uint8_t* block = buffer.Release();
    if (block == nullptr) return py::array_t<Sample>(shape);
    // From here the capsule owns the block and gives it back with std::free, so the reader's
    // buffer has to come from the malloc family; delete would not match.
    const py::capsule owner(block, [](void* p) { std::free(p); });
    return py::array_t<Sample>(shape, reinterpret_cast<const Sample*>(block), owner);
}

// The sample types read() gives by name: the reader's own, or floating point.
struct SampleType {
    const char* name;
    Reader::Samples samples;
};
constexpr std::array<SampleType, 3> kSampleTypes = {
    {{"native", Reader::Samples::Native}, {"float32", Reader::Samples::Float32}, {"float64", Reader::Samples::Float64}}};

// The match is exact, case included: "float32" is found, "Float32" throws.
Reader::Samples SamplesNamed(const std::string& name) {
    for (const SampleType& type : kSampleTypes) {
        if (name == type.name) return type.samples;
    }
    throw ModuleError(ModuleError::Kind::Argument, "no sample type '" + name + "'");
}

py::array ReadArray(Reader& reader, int64_t frames, const std::string& type) {
    // The name is resolved before any reading, so an unknown type throws without moving the
    // reader.
    const Reader::Samples samples = SamplesNamed(type);
    // Declared outside the inner scope so that the samples survive it: reading runs without the
    // interpreter's lock, while the array must be made after the lock is taken back.
    ReadBuffer pcm(0);
    {
        const py::gil_scoped_release release;
        // A negative frame count asks for everything up to the end.
        pcm = reader.Read(frames < 0 ? UINT64_MAX : static_cast<uint64_t>(frames), samples);
    }
    const uint16_t channels = reader.shape().channels;
    switch (samples) {
        case Reader::Samples::Float32: return OwnedArray<float>(std::move(pcm), channels);
        case Reader::Samples::Float64: return OwnedArray<double>(std::move(pcm), channels);
        case Reader::Samples::Native: break;
    }
    // Native samples take their element type from the reader's depth: 8 bits give uint8, any other
    // depth int16.
    if (reader.shape().bits == 8) return OwnedArray<uint8_t>(std::move(pcm), channels);
    return OwnedArray<int16_t>(std::move(pcm), channels);
}

py::array PcmArray(std::vector<uint8_t>&& bytes, uint16_t channels, uint16_t bits) {
    if (bits == 8) return TypedArray<uint8_t>(std::move(bytes), channels);
    return TypedArray<int16_t>(std::move(bytes), channels);
}

// Walks from the last dimension outwards with the stride that packed, row-major data would have.
// For int16 of shape (3, 2) the strides must be 2 and then 4; taking every second row makes the
// outer one 8 and fails, as does column-major order. A dimension of extent 1 is skipped because
// its stride never moves the pointer.
bool Contiguous(const py::buffer_info& info) {
    py::ssize_t step = info.itemsize;
    for (size_t i = info.ndim; i-- > 0;) {
        if (info.shape[i] > 1 && info.strides[i] != step) return false;
        step *= info.shape[i];
    }
    return true;
}

// The bytes of a contiguous buffer, read without the interpreter's lock.
template <typename Work>
auto WithBuffer(const py::buffer& buffer, Work work) {
    // Holding info keeps the exporter's memory pinned while work reads it. It is declared before
    // the release below, so it is destroyed after the lock is back, as giving up a Python buffer
    // requires.
    const py::buffer_info info = buffer.request();
    if (!Contiguous(info)) throw ModuleError(ModuleError::Kind::Argument, "the buffer is not contiguous");
    const auto* bytes = static_cast<const uint8_t*>(info.ptr);
    // Length in bytes, not elements: 100 int16 samples give 200.
    const auto length = static_cast<size_t>(info.size * info.itemsize);
    // From here to the return work must not touch Python objects, and its result must be plain C++
    // data. Callers therefore build their bytes or arrays outside, from what this returns.
    const py::gil_scoped_release release;
    return work(bytes, length);
}

py::bytes Bytes(const std::vector<uint8_t>& data) {
    return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

std::optional<FormatFields> SourceFormat(const Reader& reader) {
    if (!reader.sourceFormat()) return std::nullopt;
    const WAVEFORMATEX& f = reader.sourceFormat()->fields();
    return FormatFields{f.wFormatTag, tool::FormatTagName(f.wFormatTag), f.nSamplesPerSec, f.nChannels,
                        f.wBitsPerSample, f.nBlockAlign};
}

// As the tool's `info` tells it: name, version, layer, rate, channels, bit
// rate in kbit/s (0 when it varies) and the leading header ("Xing", "Info", "none").
std::optional<MpegFields> MpegFormat(const Reader& reader) {
    // A recording with a source format never reports MPEG facts, so at most one of source_format
    // and mpeg_format is set.
    if (reader.sourceFormat()) return std::nullopt;
    const std::optional<tool::MpegStreamFacts> m = reader.MpegFacts();
    if (!m) return std::nullopt;
    return MpegFields{m->Name(), m->version, m->layer, m->rate, m->channels, m->bitRateKbps, m->header};
}

std::optional<StartFields> StartTime(Reader& reader) {
    const std::optional<SYSTEMTIME> t = reader.StartTime();
    if (!t) return std::nullopt;
    // The weekday is left out here, so this tuple has seven fields and cannot be passed back as
    // the eight that _write takes.
    return StartFields{t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond, t->wMilliseconds};
}

std::optional<SYSTEMTIME> SystemTime(const std::optional<SystemTimeFields>& fields) {
    if (!fields) return std::nullopt;
    const auto& [year, month, weekday, day, hour, minute, second, ms] = *fields;
    // The order is that of SYSTEMTIME's members, with the weekday ahead of the day: Wednesday 1
    // May has month 5, weekday 3, day 1.
    return SYSTEMTIME{year, month, weekday, day, hour, minute, second, ms};
}

// None stays empty. Any other length than the record's throws before the copy, so the copy fills
// the array exactly, and the result can be used without the interpreter's lock.
std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> KttzRecord(const std::optional<py::bytes>& bytes) {
    if (!bytes) return std::nullopt;
    const std::string record = *bytes;
    if (record.size() != KTTZ_RECORD_SIZE) {
        throw ModuleError(ModuleError::Kind::Argument, "a KTTZ record has " + std::to_string(KTTZ_RECORD_SIZE) + " bytes");
    }
    std::array<uint8_t, KTTZ_RECORD_SIZE> out{};
    std::copy(record.begin(), record.end(), out.begin());
    return out;
}

// Raises the package's exception of the error's kind (zidovave.errors).
void RaiseModuleError(const ModuleError& e) {
    // The module is looked up when an error is raised, not when the extension loads, so the
    // package can import this extension before its errors module is ready.
    const py::object errors = py::module_::import("zidovave.errors");
    const py::object path = e.path().empty() ? py::object(py::none()) : py::object(py::str(e.path()));
    // ClassName must name a class in zidovave.errors whose constructor takes message, path and
    // cause in this order; an empty path arrives as None.
    const py::object error = errors.attr(e.ClassName())(py::str(e.what()), path, py::str(e.cause()));
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

// Turns C++ exceptions into the package's Python ones. A type that neither handler takes leaves
// this function again, and pybind11 passes it to its next translator, so std::bad_alloc still
// becomes MemoryError. Any guard that released the interpreter's lock has been unwound by then, so
// creating Python objects is allowed.
void TranslateErrors(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const ModuleError& e) {
        RaiseModuleError(e);
    } catch (const tool::ToolError& e) {
        RaiseModuleError(ModuleError(e));
    }
}

// Release() drops the interpreter's lock around the C++ call only; pybind11 converts arguments
// before it and the result after it. It suits methods that handle plain C++ values. read and
// raw_data make Python objects in their own bodies, so they carry no guard and release the lock
// inside, around the reader call alone.
void BindReader(py::module_& m) {
    py::class_<Reader>(m, "_Reader", "A recording opened through the library's readers.")
        .def(py::init<std::string, uint32_t, uint16_t, uint16_t>(), py::arg("path"), py::arg("rate"),
             py::arg("channels"), py::arg("bits"), Release())
        .def("close", &Reader::Close, Release())
        .def_property_readonly("closed", &Reader::closed)
        .def_property_readonly("path", &Reader::path)
        .def_property_readonly("rate", [](const Reader& r) { return r.shape().rate; })
        .def_property_readonly("channels", [](const Reader& r) { return r.shape().channels; })
        .def_property_readonly("bits", [](const Reader& r) { return r.shape().bits; })
        .def_property_readonly("source_format", &SourceFormat)
        .def_property_readonly("mpeg_format", &MpegFormat)
        .def_property_readonly("raw_format",
                               [](const Reader& r) -> std::optional<py::bytes> {
                                   if (!r.sourceFormat()) return std::nullopt;
                                   return Bytes(r.sourceFormat()->bytes());
                               })
        .def("duration_ms", &Reader::DurationMs, Release())
        .def("time_ms", &Reader::TimeMs, Release())
        .def("seek", &Reader::Seek, py::arg("ms"), Release())
        .def("start_time", &StartTime)
        .def("kttz",
             [](Reader& r) -> std::optional<py::bytes> {
                 const auto record = r.Kttz();
                 if (!record) return std::nullopt;
                 return py::bytes(reinterpret_cast<const char*>(record->data()), record->size());
             })
        .def("read", &ReadArray, py::arg("frames"), py::arg("samples"))
        .def(
            "raw_data",
            [](Reader& r, int64_t size) {
                ReadBuffer data(0);
                {
                    const py::gil_scoped_release release;
                    data = r.RawData(size < 0 ? UINT64_MAX : static_cast<uint64_t>(size));
                }
                // The bytes object copies the data, unlike the arrays from read, which take over
                // the reader's block; the buffer frees its own at the end of the lambda.
                return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
            },
            py::arg("size"));
}

void BindCodecs(py::module_& m) {
    m.def(
        "_encode",
        [](const py::buffer& pcm, uint32_t rate, uint16_t channels, const std::string& codec, uint32_t bitRate) {
            // Built before the buffer is requested, so a wrong codec name or shape is reported
            // ahead of a buffer that is not contiguous.
            const BufferCodec coder(codec, rate, channels);
            return Bytes(WithBuffer(pcm, [&](const uint8_t* b, size_t n) { return coder.Encode(b, n, bitRate); }));
        },
        py::arg("pcm"), py::arg("rate"), py::arg("channels"), py::arg("codec"), py::arg("bitrate"));
    m.def(
        "_decode",
        [](const py::buffer& data, const std::string& codec, uint32_t rate, uint16_t channels) {
            const BufferCodec coder(codec, rate, channels);
            std::vector<uint8_t> pcm = WithBuffer(data, [&](const uint8_t* b, size_t n) { return coder.Decode(b, n); });
            // Decoding gives 16-bit samples for each codec, so the depth is fixed here while the
            // channel count comes from the coder's shape.
            return PcmArray(std::move(pcm), coder.shape().channels, 16);
        },
        py::arg("data"), py::arg("codec"), py::arg("rate"), py::arg("channels"));
    m.def(
        "_write",
        [](const std::string& path, const py::buffer& pcm, uint32_t rate, uint16_t channels, const std::string& codec,
           uint32_t bitRate, const std::optional<SystemTimeFields>& start, const std::optional<py::bytes>& kttz) {
            const BufferCodec coder(codec, rate, channels);
            // Converted while the interpreter's lock is still held, since the record is read from
            // a Python bytes object; WriteWav then sees only C++ values.
            const tool::WavMetadata metadata{SystemTime(start), KttzRecord(kttz)};
            WithBuffer(pcm, [&](const uint8_t* b, size_t n) {
                coder.WriteWav(path, b, n, bitRate, metadata);
                return 0;
            });
        },
        py::arg("path"), py::arg("pcm"), py::arg("rate"), py::arg("channels"), py::arg("codec"), py::arg("bitrate"),
        py::arg("start"), py::arg("kttz"));
    m.def("_codec_names", &BufferCodec::Names);

    py::class_<DenoiseStream>(m, "_Denoiser", "A noise suppression channel.")
        .def(py::init<uint32_t, uint16_t>(), py::arg("rate"), py::arg("bits"))
        .def_property_readonly("bits", [](const DenoiseStream& d) { return d.shape().bits; })
        .def(
            "process",
            [](DenoiseStream& d, const py::buffer& pcm) {
                // Waiting for the stream's mutex happens inside WithBuffer, without the
                // interpreter's lock, so a thread queued on a busy channel does not stall the
                // others.
                std::vector<uint8_t> out = WithBuffer(pcm, [&](const uint8_t* b, size_t n) { return d.Process(b, n); });
                return PcmArray(std::move(out), 1, d.shape().bits);
            },
            py::arg("pcm"))
        .def("close", &DenoiseStream::Close, Release())
        .def("flush", [](DenoiseStream& d) {
            std::vector<uint8_t> out;
            {
                const py::gil_scoped_release release;
                out = d.Flush();
            }
            return PcmArray(std::move(out), 1, d.shape().bits);
        });

    // The constructor only checks its settings and keeps the lock. convert releases it, and as it
    // changes no member, several Python threads can share one converter.
    py::class_<FileConverter>(m, "_Converter", "Recordings into WAV files of one codec, as `zidovave encode` writes them.")
        .def(py::init<std::string, uint32_t, uint16_t, bool, uint32_t>(), py::arg("codec"), py::arg("rate"),
             py::arg("channels"), py::arg("denoise"), py::arg("bitrate"))
        .def("convert", &FileConverter::Convert, py::arg("source"), py::arg("target"), Release());
}

}  // namespace

}  // namespace zv::python

// The name must match that of the built extension, as Python looks for an init function derived
// from it.
PYBIND11_MODULE(_zidovave, m) {
    m.doc() = "The ZidOvave library's readers, codecs and noise suppression; use the package zidovave.";
    // pybind11 tries translators registered later first, so this one sees an exception ahead of
    // the built-in mapping.
    py::register_exception_translator(&zv::python::TranslateErrors);
    zv::python::BindReader(m);
    zv::python::BindCodecs(m);
}
