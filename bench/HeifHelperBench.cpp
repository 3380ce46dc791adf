// SPDX-License-Identifier: GPL-3.0-or-later
// What decoding AVIF in the helper process costs: the same files, already in
// memory, made into 80-pixel thumbnails once with the decoder in this process
// and once through lumigrab-decode (start, hand-over, decode, pixels back).
// Prints the medians per size and the ratios helper / in-process, of the
// wall-clock time and of the processor time (this process and its reaped
// children: the helper's own work counts), which a busy machine blurs less.
//
//   bench_heif_helper [RUNS]        # medians of RUNS (15) thumbnails per size
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include "thumbs/HeifCodec.h"
#include "thumbs/HeifCodecProcess.h"
#include "thumbs/ThumbCreate.h"

namespace {

// Something like a photo for the encoder: smooth areas, edges and grain.
QImage PhotoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 120, 200));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), 120, 60 + int(random() % 180)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(int(random() % unsigned(width)), int(random() % unsigned(height)), width / 6, height / 8);
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = uchar(std::clamp(int(row[x]) + int(random() % 17) - 8, 0, 255));
    }
    return image;
}

double CpuMs()
{
    double ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        ms += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

struct TTimes {
    std::vector<double> Wall, Cpu;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename TDecode> void Thumb(const QByteArray &avif, TDecode decode, TTimes &times)
{
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    TPicture picture;
    picture.Image = decode(avif);
    QString error;
    if (picture.Image.isNull() || !MakeThumb(picture, false, error)) {
        std::fprintf(stderr, "decode failed\n");
        std::exit(1);
    }
    times.Wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    times.Cpu.push_back(CpuMs() - cpu);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (DefaultHeifHelper().Program.isEmpty()) {
        std::fprintf(stderr, "lumigrab-decode is not beside this program\n");
        return 1;
    }
    std::printf("%-10s %24s %24s %16s\n", "", "in-process", "helper", "ratio");
    std::printf("%-10s %12s %11s %12s %11s %8s %7s\n", "size", "wall ms", "cpu ms", "wall ms", "cpu ms", "wall", "cpu");
    for (const QSize size : {QSize(640, 480), QSize(1600, 1200), QSize(4000, 3000)}) {
        const QByteArray avif = EncodeHeif(PhotoLike(size.width(), size.height()), true);
        const auto here = [](const QByteArray &d) { return DecodeHeif(d); };
        const auto helper = [](const QByteArray &d) { return DecodeHeifInHelper(d, nullptr, 64'000'000); };
        TTimes inside, outside;
        for (int i = 0; i < runs; ++i) {
            Thumb(avif, here, inside);
            Thumb(avif, helper, outside);
        }
        const double aw = Median(inside.Wall), ac = Median(inside.Cpu);
        const double bw = Median(outside.Wall), bc = Median(outside.Cpu);
        std::printf("%4dx%-5d %12.1f %11.1f %12.1f %11.1f %7.2fx %6.2fx\n", size.width(), size.height(), aw, ac, bw, bc,
                    bw / aw, bc / ac);
    }
    return 0;
}
