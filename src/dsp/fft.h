// FFT, averaging and the level scale: one record of 1024 samples into 512 bin levels.
#pragma once
#include <cstdint>

constexpr int FFT_POINTS = 1024;   // samples per record
constexpr int SPECTRUM_BINS = 512; // bins of the level spectrum (and points of the complex FFT)

// Level scale: displayed dB = level / 10 - 100, so LEVEL_0DB is the 0 dB reference.
constexpr int16_t LEVEL_0DB = 1000;

// The nine buffers, taken by SpectrumInit and kept for the whole run.
extern float* fft_work;           // [1024] the record in; overwritten by ProcessRecord
extern float* window_coeffs;      // [1024] the weighting window
extern float* twiddle_cos;        // [512] cos(2*pi*i/512)
extern float* twiddle_msin;       // [512] -sin(2*pi*i/512)
extern int16_t* bit_reverse;      // [512] 9-bit reversal of i
extern float* avg_re;             // [512] real part of the (averaged) spectrum
extern float* avg_im;             // [512] imaginary part of the (averaged) spectrum
extern int16_t* level_correction; // [512] per-bin correction, tenths of a dB
extern int16_t* spectrum_level;   // [512] the output levels, tenths of a dB

extern int16_t fft_stages; // 9
// Records ProcessRecord has processed since the start.
extern uint32_t records_processed;
extern double spectrum_pi; // 4*atan(1)

// Averaging modes (average_type): bit 0 averages levels, bit 1 the complex spectrum.
enum : uint8_t {
    AVERAGE_NONE = 0,
    AVERAGE_POWER = 1,
    AVERAGE_COMPLEX = 2,
    AVERAGE_BOTH = 3,
};

// Takes the buffers and fills the tables. 0 = ready, 1 = an allocation failed (whatever was
// taken is released again). Calling it again while ready returns 0 and keeps the buffers.
int16_t SpectrumInit();
// Releases the buffers; the pointers become null. Safe to call when nothing is held.
void SpectrumFree();

// The record's FFT_POINTS samples, signed 8-bit counts as the instrument sends them, as floats
// into fft_work.
void LoadSamples(const uint8_t* record);

// Windows, transforms, averages and scales fft_work into spectrum_level. len: averaging length
// 1..256 (1 = this record replaces the averages); mode: average_type; auto_avg: auto_average.
// fft_work is destroyed.
void ProcessRecord(int16_t len, uint8_t mode, uint8_t auto_avg);
