// zidovave._zidovave: the library's readers, codec objects and noise
// suppression channels for Python, and the tool's conversion into WAV
// files. The package `zidovave` wraps it; see its docstrings. Every call
// that decodes, encodes or touches a file runs without the interpreter's
// lock, so threads work in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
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

namespace py = pybind11;

namespace zv::python {

namespace {

using Release = py::call_guard<py::gil_scoped_release>;
// tag, name, rate, channels, bits, block align
using FormatFields = std::tuple<uint16_t, std::string, uint32_t, uint16_t, uint16_t, uint16_t>;
using StartFields = std::tuple<int, int, int, int, int, int, int>;

// PCM bytes as an array of shape (frames, channels) that owns them.
template <typename Sample>
py::array TypedArray(std::vector<uint8_t>&& bytes, uint16_t channels) {
    const auto frames = static_cast<py::ssize_t>(bytes.size() / (sizeof(Sample) * channels));
    const std::vector<py::ssize_t> shape = {frames, channels};
    if (frames == 0) return py::array_t<Sample>(shape);
    auto* owned = new std::vector<uint8_t>(std::move(bytes));
    const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
    return py::array_t<Sample>(shape, reinterpret_cast<const Sample*>(owned->data()), owner);
}

py::array PcmArray(std::vector<uint8_t>&& bytes, uint16_t channels, uint16_t bits) {
    if (bits == 8) return TypedArray<uint8_t>(std::move(bytes), channels);
    return TypedArray<int16_t>(std::move(bytes), channels);
}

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
    const py::buffer_info info = buffer.request();
    if (!Contiguous(info)) throw ModuleError(ModuleError::Kind::Argument, "the buffer is not contiguous");
    const auto* bytes = static_cast<const uint8_t*>(info.ptr);
    const auto length = static_cast<size_t>(info.size * info.itemsize);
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

std::optional<StartFields> StartTime(Reader& reader) {
    const std::optional<SYSTEMTIME> t = reader.StartTime();
    if (!t) return std::nullopt;
    return StartFields{t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond, t->wMilliseconds};
}

uint64_t ByteLimit(int64_t count, uint32_t unit) {
    return count < 0 ? UINT64_MAX : static_cast<uint64_t>(count) * unit;
}

// Raises the package's exception of the error's kind (zidovave.errors).
void RaiseModuleError(const ModuleError& e) {
    const py::object errors = py::module_::import("zidovave.errors");
    const py::object path = e.path().empty() ? py::object(py::none()) : py::object(py::str(e.path()));
    const py::object error = errors.attr(e.ClassName())(py::str(e.what()), path, py::str(e.cause()));
    PyErr_SetObject(error.get_type().ptr(), error.ptr());
}

void TranslateErrors(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const ModuleError& e) {
        RaiseModuleError(e);
    } catch (const tool::ToolError& e) {
        RaiseModuleError(ModuleError(e));
    }
}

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
        .def(
            "read",
            [](Reader& r, int64_t frames) {
                std::vector<uint8_t> pcm;
                {
                    const py::gil_scoped_release release;
                    pcm = r.Read(ByteLimit(frames, r.shape().BlockAlign()));
                }
                return PcmArray(std::move(pcm), r.shape().channels, r.shape().bits);
            },
            py::arg("frames"))
        .def(
            "raw_data",
            [](Reader& r, int64_t size) {
                std::vector<uint8_t> data;
                {
                    const py::gil_scoped_release release;
                    data = r.RawData(ByteLimit(size, 1));
                }
                return Bytes(data);
            },
            py::arg("size"));
}

void BindCodecs(py::module_& m) {
    m.def(
        "_encode",
        [](const py::buffer& pcm, uint32_t rate, uint16_t channels, const std::string& codec, uint32_t bitRate) {
            const BufferCodec coder(codec, rate, channels);
            return Bytes(WithBuffer(pcm, [&](const uint8_t* b, size_t n) { return coder.Encode(b, n, bitRate); }));
        },
        py::arg("pcm"), py::arg("rate"), py::arg("channels"), py::arg("codec"), py::arg("bitrate"));
    m.def(
        "_decode",
        [](const py::buffer& data, const std::string& codec, uint32_t rate, uint16_t channels) {
            const BufferCodec coder(codec, rate, channels);
            std::vector<uint8_t> pcm = WithBuffer(data, [&](const uint8_t* b, size_t n) { return coder.Decode(b, n); });
            return PcmArray(std::move(pcm), coder.shape().channels, 16);
        },
        py::arg("data"), py::arg("codec"), py::arg("rate"), py::arg("channels"));
    m.def("_codec_names", &BufferCodec::Names);

    py::class_<DenoiseStream>(m, "_Denoiser", "A noise suppression channel.")
        .def(py::init<uint32_t, uint16_t>(), py::arg("rate"), py::arg("bits"))
        .def_property_readonly("bits", [](const DenoiseStream& d) { return d.shape().bits; })
        .def(
            "process",
            [](DenoiseStream& d, const py::buffer& pcm) {
                std::vector<uint8_t> out = WithBuffer(pcm, [&](const uint8_t* b, size_t n) { return d.Process(b, n); });
                return PcmArray(std::move(out), 1, d.shape().bits);
            },
            py::arg("pcm"))
        .def("flush", [](DenoiseStream& d) {
            std::vector<uint8_t> out;
            {
                const py::gil_scoped_release release;
                out = d.Flush();
            }
            return PcmArray(std::move(out), 1, d.shape().bits);
        });

    py::class_<FileConverter>(m, "_Converter", "Recordings into WAV files of one codec, as `zidovave encode` writes them.")
        .def(py::init<std::string, uint32_t, uint16_t, bool, uint32_t>(), py::arg("codec"), py::arg("rate"),
             py::arg("channels"), py::arg("denoise"), py::arg("bitrate"))
        .def("convert", &FileConverter::Convert, py::arg("source"), py::arg("target"), Release());
}

}  // namespace

}  // namespace zv::python

PYBIND11_MODULE(_zidovave, m) {
    m.doc() = "The ZidOvave library's readers, codecs and noise suppression; use the package zidovave.";
    py::register_exception_translator(&zv::python::TranslateErrors);
    zv::python::BindReader(m);
    zv::python::BindCodecs(m);
}
