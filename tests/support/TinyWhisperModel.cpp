#include "tests/support/TinyWhisperModel.h"

#include "tests/support/GeneratedModelFile.h"

#include <cmath>
#include <ggml.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace TinyWhisperModel {
namespace {

// Bump when the file's contents change, so stale caches are not reused.
constexpr const char* kCacheName = "tiny-whisper-v1.bin";

constexpr int kState = 64;
constexpr int kHeads = 2;
constexpr int kLayers = 1;
constexpr int kFftBins = 201; // 400-sample window at 16 kHz
// The text vocabulary proper; the loader appends end-of-text, start, languages, tasks and timestamps.
constexpr int kTextTokens = 50257;
constexpr std::uint32_t kRandomSeed = 20261216;

class Writer {
public:
    void i32(std::int32_t value) { raw(&value, sizeof value); }
    void u32(std::uint32_t value) { raw(&value, sizeof value); }
    void bytes(const std::string& text) { raw(text.data(), text.size()); }
    void raw(const void* data, std::size_t size)
    {
        m_data.append(static_cast<const char*>(data), qsizetype(size));
    }
    qsizetype size() const { return m_data.size(); }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

// Slaney-style triangular mel filters over 0–8 kHz, as the audio front end expects.
std::vector<float> melFilters()
{
    const auto hzToMel = [](double hz) {
        return hz < 1000.0 ? hz * 3.0 / 200.0 : 15.0 + std::log(hz / 1000.0) / (std::log(6.4) / 27.0);
    };
    const auto melToHz = [](double mel) {
        return mel < 15.0 ? mel * 200.0 / 3.0 : 1000.0 * std::exp((mel - 15.0) * std::log(6.4) / 27.0);
    };
    std::vector<double> edges(kMelBands + 2);
    const double topMel = hzToMel(8000.0);
    for (int i = 0; i < kMelBands + 2; ++i)
        edges[i] = melToHz(topMel * i / (kMelBands + 1));

    std::vector<float> filters(std::size_t(kMelBands) * kFftBins, 0.0f);
    for (int band = 0; band < kMelBands; ++band) {
        const double norm = 2.0 / (edges[band + 2] - edges[band]);
        for (int bin = 0; bin < kFftBins; ++bin) {
            const double hz = 8000.0 * bin / (kFftBins - 1);
            const double rising = (hz - edges[band]) / (edges[band + 1] - edges[band]);
            const double falling = (edges[band + 2] - hz) / (edges[band + 2] - edges[band + 1]);
            filters[std::size_t(band) * kFftBins + bin] =
                float(std::max(0.0, std::min(rising, falling)) * norm);
        }
    }
    return filters;
}

std::vector<std::string> textVocabulary()
{
    std::vector<std::string> tokens;
    std::set<std::string> seen;
    const auto add = [&](const std::string& token) {
        if (int(tokens.size()) < kTextTokens && seen.insert(token).second)
            tokens.push_back(token);
    };
    for (int byte = 0; byte < 256; ++byte)
        add(std::string(1, char(byte)));
    for (const char* word :
         {"the",    "and",  "you",     "that",    "is",      "it",      "to",    "of",        "in",
          "for",    "this", "hello",   "world",   "test",    "meeting", "today", "send",      "message",
          "thank",  "yes",  "no",      "и",       "в",       "не",      "на",    "что",       "это",
          "привет", "мир",  "встреча", "сегодня", "спасибо", "да",      "нет",   "сообщение", "отправить"}) {
        add(std::string(" ") + word);
        add(word);
    }
    // Fill the rest with letter pairs and triples, with and without a leading space, so the
    // random decoder's output is printable text in both scripts.
    std::vector<std::string> letters;
    for (char c = 'a'; c <= 'z'; ++c)
        letters.emplace_back(1, c);
    const QString cyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    for (const QChar c : cyrillic)
        letters.push_back(QString(c).toStdString());
    for (const auto& first : letters)
        for (const auto& second : letters) {
            add(" " + first + second);
            add(first + second);
        }
    for (const auto& first : letters)
        for (const auto& second : letters)
            for (const auto& third : letters) {
                add(" " + first + second + third);
                add(first + second + third);
            }
    return tokens;
}

struct Tensor {
    std::string name;
    std::vector<std::int32_t> shape; // innermost dimension first
    ggml_type type;
    float fill; // NaN: random
};

std::vector<Tensor> tensors()
{
    const float random = std::nanf("");
    const int hidden = 4 * kState;
    std::vector<Tensor> list{
        {"encoder.positional_embedding", {kState, kAudioContext}, GGML_TYPE_F32, random},
        {"encoder.conv1.weight", {3, kMelBands, kState}, GGML_TYPE_F16, random},
        {"encoder.conv1.bias", {1, kState}, GGML_TYPE_F32, 0.0f},
        {"encoder.conv2.weight", {3, kState, kState}, GGML_TYPE_F16, random},
        {"encoder.conv2.bias", {1, kState}, GGML_TYPE_F32, 0.0f},
        {"encoder.ln_post.weight", {kState}, GGML_TYPE_F32, 1.0f},
        {"encoder.ln_post.bias", {kState}, GGML_TYPE_F32, 0.0f},
    };
    const auto block = [&](const std::string& prefix, const std::string& attention) {
        list.push_back({prefix + attention + "_ln.weight", {kState}, GGML_TYPE_F32, 1.0f});
        list.push_back({prefix + attention + "_ln.bias", {kState}, GGML_TYPE_F32, 0.0f});
        for (const char* projection : {"query", "key", "value", "out"}) {
            const std::string name = prefix + attention + "." + projection;
            list.push_back({name + ".weight", {kState, kState}, GGML_TYPE_F16, random});
            if (std::string(projection) != "key")
                list.push_back({name + ".bias", {kState}, GGML_TYPE_F32, random});
        }
    };
    const auto mlp = [&](const std::string& prefix) {
        list.push_back({prefix + "mlp_ln.weight", {kState}, GGML_TYPE_F32, 1.0f});
        list.push_back({prefix + "mlp_ln.bias", {kState}, GGML_TYPE_F32, 0.0f});
        list.push_back({prefix + "mlp.0.weight", {kState, hidden}, GGML_TYPE_F16, random});
        list.push_back({prefix + "mlp.0.bias", {hidden}, GGML_TYPE_F32, random});
        list.push_back({prefix + "mlp.2.weight", {hidden, kState}, GGML_TYPE_F16, random});
        list.push_back({prefix + "mlp.2.bias", {kState}, GGML_TYPE_F32, random});
    };
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string prefix = "encoder.blocks." + std::to_string(layer) + ".";
        block(prefix, "attn");
        mlp(prefix);
    }
    list.push_back({"decoder.positional_embedding", {kState, kTextContext}, GGML_TYPE_F32, random});
    list.push_back({"decoder.token_embedding.weight", {kState, kVocabularySize}, GGML_TYPE_F16, random});
    list.push_back({"decoder.ln.weight", {kState}, GGML_TYPE_F32, 1.0f});
    list.push_back({"decoder.ln.bias", {kState}, GGML_TYPE_F32, 0.0f});
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string prefix = "decoder.blocks." + std::to_string(layer) + ".";
        block(prefix, "attn");
        block(prefix, "cross_attn");
        mlp(prefix);
    }
    return list;
}

// The model's bytes, and where the token embedding's data starts and ends (for damaged copies).
struct Image {
    QByteArray bytes;
    qsizetype embeddingBegin = 0;
    qsizetype embeddingEnd = 0;
};

Image build()
{
    Writer out;
    out.u32(GGML_FILE_MAGIC);
    for (const int value : {kVocabularySize, kAudioContext, kState, kHeads, kLayers, kTextContext, kState,
                            kHeads, kLayers, kMelBands, int(GGML_FTYPE_MOSTLY_F16)})
        out.i32(value);

    const std::vector<float> filters = melFilters();
    out.i32(kMelBands);
    out.i32(kFftBins);
    out.raw(filters.data(), filters.size() * sizeof(float));

    const std::vector<std::string> vocabulary = textVocabulary();
    out.i32(std::int32_t(vocabulary.size()));
    for (const std::string& token : vocabulary) {
        out.u32(std::uint32_t(token.size()));
        out.bytes(token);
    }

    Image image;
    std::mt19937 generator(kRandomSeed);
    std::normal_distribution<float> weight(0.0f, 0.1f);
    for (const Tensor& tensor : tensors()) {
        out.i32(std::int32_t(tensor.shape.size()));
        out.i32(std::int32_t(tensor.name.size()));
        out.i32(tensor.type);
        std::size_t count = 1;
        for (const std::int32_t extent : tensor.shape) {
            out.i32(extent);
            count *= std::size_t(extent);
        }
        out.bytes(tensor.name);

        std::vector<float> values(count, tensor.fill);
        if (std::isnan(tensor.fill))
            for (float& value : values)
                value = weight(generator);
        const qsizetype begin = out.size();
        if (tensor.type == GGML_TYPE_F16) {
            std::vector<ggml_fp16_t> halves(count);
            ggml_fp32_to_fp16_row(values.data(), halves.data(), std::int64_t(count));
            out.raw(halves.data(), halves.size() * sizeof(ggml_fp16_t));
        } else {
            out.raw(values.data(), values.size() * sizeof(float));
        }
        if (tensor.name == "decoder.token_embedding.weight") {
            image.embeddingBegin = begin;
            image.embeddingEnd = out.size();
        }
    }
    image.bytes = std::move(out.data());
    return image;
}

const Image& image()
{
    static const Image built = build();
    return built;
}

} // namespace

QString path()
{
    return GeneratedModelFile::cached(QString::fromLatin1(kCacheName), [] { return image().bytes; });
}

bool write(const QString& filePath)
{
    return GeneratedModelFile::save(filePath, image().bytes);
}

bool writeDamaged(const QString& filePath, Damage damage)
{
    const Image& model = image();
    return GeneratedModelFile::save(
        filePath,
        GeneratedModelFile::damaged(model.bytes, damage, (model.embeddingBegin + model.embeddingEnd) / 2));
}

} // namespace TinyWhisperModel
