// What the compiler may call or reference in a program without MSVC's C
// runtime: copies, clearing and the floating-point marker.
extern "C" {

int _fltused = 0;

void* memset(void* out, int value, unsigned bytes) {
    unsigned char* p = static_cast<unsigned char*>(out);
    while (bytes-- > 0) *p++ = static_cast<unsigned char>(value);
    return out;
}

void* memcpy(void* out, const void* in, unsigned bytes) {
    unsigned char* p = static_cast<unsigned char*>(out);
    const unsigned char* q = static_cast<const unsigned char*>(in);
    while (bytes-- > 0) *p++ = *q++;
    return out;
}
}
