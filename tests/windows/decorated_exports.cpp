// The four C++ exports as a Windows caller declares them. Compiled for the
// MSVC ABI (clang --target=i686-pc-windows-msvc), the object's undefined
// symbols are the names that such a caller binds.
enum AudioCodecType : int { AUDIO_CODEC_PCM = 0 };
class IOrnAudio;
class IOrnG72X;

IOrnAudio* OrnAudioCreate(AudioCodecType type, unsigned long version);
int OrnAudioRelease(IOrnAudio* codec, AudioCodecType type, unsigned long version);
IOrnG72X* G72X_Create(unsigned long version);
int G72X_Release(IOrnG72X* engine, unsigned long version);

extern void* const kDecoratedExports[4];
void* const kDecoratedExports[4] = {
    reinterpret_cast<void*>(&OrnAudioCreate),
    reinterpret_cast<void*>(&OrnAudioRelease),
    reinterpret_cast<void*>(&G72X_Create),
    reinterpret_cast<void*>(&G72X_Release),
};
