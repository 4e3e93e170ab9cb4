/*
 * Builds a complete ggml speech model in memory and writes it out as a cached, fresh or damaged
 * file. build() emits the header, mel filters and vocabulary, then fills a map of tensor values,
 * lets scriptDecoder() rewrite the decoder's part for scripted speech, and writes the tensors in
 * the order tensors() lists them. image() keeps one finished result per kind of speech for the
 * life of the process, and the public functions take their bytes from there. The file is read in
 * sequence, so the order of the writes is part of the format.
 */
#include "tests/support/TinyWhisperModel.h"

#include "tests/support/GeneratedModelFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <ggml.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace TinyWhisperModel {
namespace {

// Bump when the file's contents change, so stale caches are not reused.
constexpr const char* kBabbleCacheName = "tiny-whisper-v2.bin";
// Versioned apart from the other name. A change to the vocabulary, the filters or the tensor list
// alters both files, so both names need a bump.
constexpr const char* kScriptedCacheName = "tiny-whisper-scripted-v1.bin";

// Must be divisible by kHeads: 64 values over 2 heads give 32 each.
constexpr int kState = 64;
constexpr int kHeads = 2;
constexpr int kLayers = 1;
// Half the window plus one: 400 / 2 + 1 = 201.
constexpr int kFftBins = 201; // 400-sample window at 16 kHz
// The text vocabulary proper; the loader appends end-of-text, start, languages, tasks and timestamps.
constexpr int kTextTokens = 50257;
// Keeps the weights the same from run to run. The order of the random tensors matters as well, as
// they draw from one generator in turn.
constexpr std::uint32_t kRandomSeed = 20261216;

// Appends values back to back in the host's byte order, without padding or alignment.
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
    // A mutable reference, so that build() can move the buffer out instead of copying it.
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

// Slaney-style triangular mel filters over 0–8 kHz, as the audio front end expects.
std::vector<float> melFilters()
{
    // Linear up to 1000 Hz, which is 15 mel, then logarithmic with 27 mel for each factor of 6.4:
    // 6400 Hz is 42 mel. Both branches give 15 at the joint.
    const auto hzToMel = [](double hz) {
        return hz < 1000.0 ? hz * 3.0 / 200.0 : 15.0 + std::log(hz / 1000.0) / (std::log(6.4) / 27.0);
    };
    const auto melToHz = [](double mel) {
        return mel < 15.0 ? mel * 200.0 / 3.0 : 1000.0 * std::exp((mel - 15.0) * std::log(6.4) / 27.0);
    };
    // Band b rises from edge b to edge b + 1 and falls to edge b + 2, so 80 bands need 82 edges.
    std::vector<double> edges(kMelBands + 2);
    // About 45.2 mel, so the 81 steps are about 0.56 mel each and the first edge above zero lies
    // near 37 Hz.
    const double topMel = hzToMel(8000.0);
    for (int i = 0; i < kMelBands + 2; ++i)
        edges[i] = melToHz(topMel * i / (kMelBands + 1));

    std::vector<float> filters(std::size_t(kMelBands) * kFftBins, 0.0f);
    for (int band = 0; band < kMelBands; ++band) {
        // The triangle's height; with its base this gives each band an area of 1, so wide high
        // bands do not outweigh narrow low ones.
        const double norm = 2.0 / (edges[band + 2] - edges[band]);
        for (int bin = 0; bin < kFftBins; ++bin) {
            // Bins lie 8000 / 200 = 40 Hz apart.
            const double hz = 8000.0 * bin / (kFftBins - 1);
            const double rising = (hz - edges[band]) / (edges[band + 1] - edges[band]);
            const double falling = (edges[band + 2] - hz) / (edges[band + 2] - edges[band + 1]);
            // One row of 201 bins per band. The lower slope wins, and outside the triangle it is
            // negative and clipped to 0. Band 0 at 40 Hz: rising 1.07, falling 0.93, height 0.027,
            // so the weight is about 0.025.
            filters[std::size_t(band) * kFftBins + bin] =
                float(std::max(0.0, std::min(rising, falling)) * norm);
        }
    }
    return filters;
}

// A token's position is its id, so reordering the steps renumbers the tokens.
std::vector<std::string> textVocabulary()
{
    std::vector<std::string> tokens;
    std::set<std::string> seen;
    const auto add = [&](const std::string& token) {
        // The first occurrence keeps its id and duplicates are dropped. Once the list is full,
        // later calls change nothing.
        if (int(tokens.size()) < kTextTokens && seen.insert(token).second)
            tokens.push_back(token);
    };
    // Ids 0 to 255 equal the byte values, so "." is 46, the id that scriptDecoder() finds for the
    // full stop.
    for (int byte = 0; byte < 256; ++byte)
        add(std::string(1, char(byte)));
    for (const char* word :
         {"Hello",   "the",  "and",     "you",       "that",     "is",    "it",      "to",
          "of",      "in",   "for",     "this",      "hello",    "world", "test",    "meeting",
          "today",   "send", "message", "thank",     "yes",      "no",    "и",       "в",
          "не",      "на",   "что",     "это",       "привет",   "мир",   "встреча", "сегодня",
          "спасибо", "да",   "нет",     "сообщение", "отправить"}) {
        // The spaced form comes first: " Hello" is 256 and "Hello" is 257.
        add(std::string(" ") + word);
        add(word);
    }
    // Fill the rest with letter pairs and triples, with and without a leading space, so the
    // random decoder's output is printable text in both scripts.
    std::vector<std::string> letters;
    for (char c = 'a'; c <= 'z'; ++c)
        letters.emplace_back(1, c);
    const QString cyrillic = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    // Each Cyrillic letter is a single QChar, and two bytes once converted to UTF-8.
    for (const QChar c : cyrillic)
        letters.push_back(QString(c).toStdString());
    for (const auto& first : letters)
        for (const auto& second : letters) {
            add(" " + first + second);
            add(first + second);
        }
    // 59 letters give 205379 triples, far more than needed, so the limit in add() is reached in
    // this loop and the list ends with exactly kTextTokens entries.
    for (const auto& first : letters)
        for (const auto& second : letters)
            for (const auto& third : letters) {
                add(" " + first + second + third);
                add(first + second + third);
            }
    return tokens;
}

// One entry of the file's tensor section. The shape and type fix how many bytes follow its header.
struct Tensor {
    std::string name;
    std::vector<std::int32_t> shape; // innermost dimension first
    ggml_type type;
    float fill; // NaN: random
};

// The order here is both the file order and the order of the random draws, so moving an entry
// changes the weights of the random tensors it passes.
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
    // A layer norm that starts as the identity, followed by the four projections of one attention
    // part.
    const auto block = [&](const std::string& prefix, const std::string& attention) {
        list.push_back({prefix + attention + "_ln.weight", {kState}, GGML_TYPE_F32, 1.0f});
        list.push_back({prefix + attention + "_ln.bias", {kState}, GGML_TYPE_F32, 0.0f});
        for (const char* projection : {"query", "key", "value", "out"}) {
            const std::string name = prefix + attention + "." + projection;
            list.push_back({name + ".weight", {kState, kState}, GGML_TYPE_F16, random});
            // The key projection has no bias in the Whisper architecture.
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
    // By far the largest tensor: 51865 rows of 64 half floats, about 6.6 MB. It covers the special
    // tokens as well as the text ones.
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
    // Byte offsets into `bytes`, with the end exclusive.
    qsizetype embeddingBegin = 0;
    qsizetype embeddingEnd = 0;
};

// Multilingual special tokens as the loader numbers them.
constexpr int kEndOfText = 50257;
constexpr int kStartOfTranscript = 50258;
constexpr int kEnglish = 50259;
// The 99 languages take 50259 to 50357, ahead of the task tokens.
constexpr int kTranscribe = 50359;
constexpr int kNoTimestamps = 50363;
// The 1501 ids from here to 51864 reach 30.00 s, the end of a window.
constexpr int kFirstTimestamp = 50364; // 0.00 s; each further token is 20 ms later

// Repeats what the decoder's MLP norm does to an embedding (its weight is 1 and bias 0), so
// `values` must point at kState floats. The squares of the result add up to about kState, which
// the detectors in scriptDecoder() rely on.
std::vector<float> layerNormalized(const float* values)
{
    double mean = 0.0;
    double variance = 0.0;
    for (int i = 0; i < kState; ++i)
        mean += values[i] / kState;
    for (int i = 0; i < kState; ++i)
        variance += (values[i] - mean) * (values[i] - mean) / kState;
    std::vector<float> normalized(kState);
    for (int i = 0; i < kState; ++i)
        normalized[i] = float((values[i] - mean) / std::sqrt(variance + 1e-5));
    return normalized;
}

// Turns the decoder into a lookup table from the current token to the next one: attention and
// positions contribute nothing, and one MLP unit per entry recognises its token and writes the
// embedding of the successor, which the tied output layer then picks with near certainty.
void scriptDecoder(std::map<std::string, std::vector<float>>& tensors,
                   const std::vector<std::string>& vocabulary)
{
    // The position found is the token id. A missing word aborts the run, as no table could be
    // built without it.
    const auto id = [&](const std::string& text) {
        const auto found = std::find(vocabulary.begin(), vocabulary.end(), text);
        if (found == vocabulary.end())
            qFatal("the scripted words are missing from the vocabulary");
        return int(found - vocabulary.begin());
    };
    // 50 steps of 20 ms: 1.00 s.
    const int oneSecond = kFirstTimestamp + 50;
    // When `from` is the current token, the tokens in `to` are favoured in proportion to their
    // shares. The table may have at most 4 * kState = 256 entries, one per MLP unit.
    struct Entry {
        int from;
        std::vector<std::pair<int, float>> to;
    };
    // The full stop leans to a closing timestamp, so the end of text wins when timestamps are off.
    const std::vector<Entry> table{
        {kStartOfTranscript, {{kEnglish, 1.0f}}},
        {kTranscribe, {{kFirstTimestamp, 1.0f}}},
        {kNoTimestamps, {{id(" Hello"), 1.0f}}},
        {kFirstTimestamp, {{id(" Hello"), 1.0f}}},
        {id(" Hello"), {{id(" world"), 1.0f}}},
        {id(" world"), {{id("."), 1.0f}}},
        {id("."), {{oneSecond, 1.0f}, {kEndOfText, 0.8f}}},
        {oneSecond, {{kEndOfText, 1.0f}}},
    };

    const int hidden = 4 * kState;
    // Zero output projections keep both attention parts out of the residual stream, and a zeroed
    // MLP leaves the units beyond the table silent. The names cover layer 0 only, so this holds
    // while kLayers is 1. A name not in the map would add an empty entry and silence nothing.
    for (const char* silenced :
         {"decoder.positional_embedding", "decoder.blocks.0.attn.out.weight",
          "decoder.blocks.0.attn.out.bias", "decoder.blocks.0.cross_attn.out.weight",
          "decoder.blocks.0.cross_attn.out.bias", "decoder.blocks.0.mlp.0.weight",
          "decoder.blocks.0.mlp.0.bias", "decoder.blocks.0.mlp.2.weight", "decoder.blocks.0.mlp.2.bias"})
        std::fill(tensors[silenced].begin(), tensors[silenced].end(), 0.0f);
    // Scales the logits tenfold. The chosen successor then scores roughly 64 * 0.1 * 10 = 64,
    // while unrelated tokens scatter around 0 by about 8.
    std::fill(tensors["decoder.ln.weight"].begin(), tensors["decoder.ln.weight"].end(), 10.0f);

    // The embedding must hold its random values by now, since detectors and writers are computed
    // from them.
    const std::vector<float>& embedding = tensors["decoder.token_embedding.weight"];
    std::vector<float>& detectors = tensors["decoder.blocks.0.mlp.0.weight"];
    std::vector<float>& thresholds = tensors["decoder.blocks.0.mlp.0.bias"];
    std::vector<float>& writers = tensors["decoder.blocks.0.mlp.2.weight"];
    constexpr float kSharpness = 20.0f;
    constexpr float kThreshold = 0.6f; // of a perfect match; unrelated tokens stay far below it
    // The unit's input for its own token: 20 * 1 - 12 = 8, where GELU passes the value nearly
    // unchanged. Unrelated tokens land near -12, where it gives almost 0.
    const float activation = kSharpness * (1.0f - kThreshold);
    for (std::size_t unit = 0; unit < table.size(); ++unit) {
        const Entry& entry = table[unit];
        const float* source = embedding.data() + std::size_t(entry.from) * kState;
        const std::vector<float> pattern = layerNormalized(source);
        // Dividing by kState makes the product with the matching pattern about 1 before the
        // sharpness is applied. A unit's inputs lie side by side here.
        for (int i = 0; i < kState; ++i)
            detectors[unit * kState + std::size_t(i)] = kSharpness * pattern[std::size_t(i)] / kState;
        thresholds[unit] = -kSharpness * kThreshold;
        for (int i = 0; i < kState; ++i) {
            float target = 0.0f;
            for (const auto& [token, share] : entry.to)
                target += share * embedding[std::size_t(token) * kState + std::size_t(i)];
            // A unit's outputs are a column, hence the stride of `hidden`. The MLP result is added
            // to its input, so subtracting the source cancels it and leaves 4 * target. With
            // source 0.1 and target 0.05 the weight is 0.0125; times 8 is 0.1, plus the source 0.1
            // makes 0.2.
            writers[std::size_t(i) * hidden + unit] = (4.0f * target - source[i]) / activation;
        }
    }
}

Image build(Speech speech)
{
    Writer out;
    out.u32(GGML_FILE_MAGIC);
    // Read by position: the first state, heads and layers describe the encoder, the second the
    // decoder.
    for (const int value : {kVocabularySize, kAudioContext, kState, kHeads, kLayers, kTextContext, kState,
                            kHeads, kLayers, kMelBands, int(GGML_FTYPE_MOSTLY_F16)})
        out.i32(value);

    const std::vector<float> filters = melFilters();
    out.i32(kMelBands);
    out.i32(kFftBins);
    out.raw(filters.data(), filters.size() * sizeof(float));

    const std::vector<std::string> vocabulary = textVocabulary();
    // The text tokens only, fewer than the kVocabularySize in the header.
    out.i32(std::int32_t(vocabulary.size()));
    for (const std::string& token : vocabulary) {
        // The length prefix lets a token hold a zero byte, as the first one does.
        out.u32(std::uint32_t(token.size()));
        out.bytes(token);
    }

    const std::vector<Tensor> layout = tensors();
    std::map<std::string, std::vector<float>> values;
    // Shared by all tensors and seeded alike for both kinds of speech, so the scripted model has
    // the same encoder as the babbling one.
    std::mt19937 generator(kRandomSeed);
    std::normal_distribution<float> weight(0.0f, 0.1f);
    for (const Tensor& tensor : layout) {
        std::size_t count = 1;
        for (const std::int32_t extent : tensor.shape)
            count *= std::size_t(extent);
        std::vector<float>& data = values[tensor.name];
        data.assign(count, tensor.fill);
        if (std::isnan(tensor.fill))
            for (float& value : data)
                value = weight(generator);
    }
    // Has to come after all values are filled in and before they are rounded to half floats below.
    if (speech == Speech::Scripted)
        scriptDecoder(values, vocabulary);

    Image image;
    for (const Tensor& tensor : layout) {
        // Header of one tensor: number of dimensions, name length, type, extents, name. The data
        // follows at once.
        out.i32(std::int32_t(tensor.shape.size()));
        out.i32(std::int32_t(tensor.name.size()));
        out.i32(tensor.type);
        for (const std::int32_t extent : tensor.shape)
            out.i32(extent);
        out.bytes(tensor.name);

        const std::vector<float>& data = values[tensor.name];
        // Taken after the header, so the recorded range holds data only.
        const qsizetype begin = out.size();
        if (tensor.type == GGML_TYPE_F16) {
            std::vector<ggml_fp16_t> halves(data.size());
            ggml_fp32_to_fp16_row(data.data(), halves.data(), std::int64_t(data.size()));
            out.raw(halves.data(), halves.size() * sizeof(ggml_fp16_t));
        } else {
            out.raw(data.data(), data.size() * sizeof(float));
        }
        if (tensor.name == "decoder.token_embedding.weight") {
            image.embeddingBegin = begin;
            image.embeddingEnd = out.size();
        }
    }
    image.bytes = std::move(out.data());
    return image;
}

// The reference stays valid until the program exits, and the static initialisation lets several
// threads call this.
const Image& image(Speech speech)
{
    static const Image babble = build(Speech::Babble);
    if (speech == Speech::Babble)
        return babble;
    static const Image scripted = build(Speech::Scripted);
    return scripted;
}

} // namespace

QString path(Speech speech)
{
    const char* name = speech == Speech::Babble ? kBabbleCacheName : kScriptedCacheName;
    // The bytes are passed as a callback, so path() does not build the model itself.
    return GeneratedModelFile::cached(QString::fromLatin1(name), [speech] { return image(speech).bytes; });
}

bool write(const QString& filePath, Speech speech)
{
    return GeneratedModelFile::save(filePath, image(speech).bytes);
}

bool install(const QString& filePath, Speech speech)
{
    QDir().mkpath(QFileInfo(filePath).path());
    // QFile::copy() does not overwrite: a file already at `filePath` makes this return false.
    return QFile::copy(path(speech), filePath);
}

bool writeDamaged(const QString& filePath, Damage damage)
{
    const Image& model = image(Speech::Babble);
    // The offset handed over is the middle of the token embedding's data, well past the header and
    // vocabulary.
    return GeneratedModelFile::save(
        filePath,
        GeneratedModelFile::damaged(model.bytes, damage, (model.embeddingBegin + model.embeddingEnd) / 2));
}

} // namespace TinyWhisperModel
