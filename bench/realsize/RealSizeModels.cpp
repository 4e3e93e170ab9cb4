/*
 * Generates two model files filled with repeated pseudo-random weights, one in whisper.cpp's own
 * binary format and one in GGUF. Each writer takes a list of tensors with name, shape, type and
 * fill, writes the header and vocabulary, then streams the tensor data in list order. The data
 * comes from a RowSource, which makes a small block of rows for each kind and hands it out again,
 * so memory use stays small beside the file. Output goes through a QSaveFile, so a run that fails
 * midway leaves nothing at the final path.
 */
#include "bench/realsize/RealSizeModels.h"

#include "Murlowe/correction/PostProcessorPrompt.h"
#include "tests/support/GgufVocabulary.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ggml.h>
#include <gguf.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace RealSizeModels {
namespace {

// Each writer starts its own RowSource from this seed, so the same layout gives the same weights
// on every run with the same standard library.
constexpr std::uint32_t kRandomSeed = 20261216;
// Distinct random rows per row shape; the rest of a tensor repeats them (compute does not care).
constexpr std::int64_t kPoolRows = 32;

enum class Fill { random, ones, zeros };

// Rows of one type and width, made once and written over and over.
class RowSource {
public:
    // Returns kPoolRows encoded rows. The reference stays valid while later kinds are added,
    // because a std::map never moves its nodes.
    const QByteArray& rows(ggml_type type, std::int64_t width, Fill fill)
    {
        // The fill belongs in the key: a norm's weight and bias share type and width, and without
        // it the bias would get the weight's ones.
        const auto key = std::make_tuple(int(type), width, int(fill));
        auto found = m_pools.find(key);
        if (found != m_pools.end())
            return found->second;
        std::vector<float> values(std::size_t(width * kPoolRows));
        if (fill == Fill::random) {
            for (float& value : values)
                value = m_weight(m_generator);
        } else {
            std::fill(values.begin(), values.end(), fill == Fill::ones ? 1.0f : 0.0f);
        }
        // The width must be a whole number of the type's blocks. Q5_0 packs 32 values into 22
        // bytes, so a row of 1280 takes 40 * 22 = 880 bytes and the pool 28160.
        QByteArray bytes(qsizetype(ggml_row_size(type, width) * kPoolRows), Qt::Uninitialized);
        if (type == GGML_TYPE_F32)
            std::copy_n(reinterpret_cast<const char*>(values.data()), bytes.size(), bytes.data());
        else if (type == GGML_TYPE_F16)
            ggml_fp32_to_fp16_row(values.data(), reinterpret_cast<ggml_fp16_t*>(bytes.data()),
                                  std::int64_t(values.size()));
        else
            ggml_quantize_chunk(type, values.data(), bytes.data(), 0, kPoolRows, width, nullptr);
        return m_pools.emplace(key, std::move(bytes)).first->second;
    }

private:
    std::mt19937 m_generator{kRandomSeed};
    std::normal_distribution<float> m_weight{0.0f, 0.02f};
    std::map<std::tuple<int, std::int64_t, int>, QByteArray> m_pools;
};

// `rows` rows of `width` values in `type`.
bool writeRows(QSaveFile& file, RowSource& source, ggml_type type, std::int64_t width, std::int64_t rows,
               Fill fill)
{
    const QByteArray& pool = source.rows(type, width, fill);
    const auto rowBytes = qint64(ggml_row_size(type, width));
    for (std::int64_t done = 0; done < rows; done += kPoolRows) {
        // The last write is cut to the rows left: 51866 rows are 1620 whole pools of 32 and a
        // final 26.
        const qint64 bytes = rowBytes * std::min(kPoolRows, rows - done);
        if (file.write(pool.constData(), bytes) != bytes)
            return false;
    }
    return true;
}

// Always false, so a caller can report and return in one statement; a null error just drops the
// message.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

bool finish(QSaveFile& file, QString* error)
{
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

// --- speech model ------------------------------------------------------------------------------

constexpr int kWhisperState = 1280;
constexpr int kWhisperHeads = 20;
constexpr int kWhisperEncoderLayers = 32;
constexpr int kWhisperDecoderLayers = 4;
constexpr int kWhisperMels = 128;
constexpr int kWhisperVocabulary = 51866;
// The token embedding has 51866 rows, so 1609 of them have no text in the file.
constexpr int kWhisperTextTokens = 50257; // the loader adds the special ones
constexpr int kWhisperAudioContext = 1500;
constexpr int kWhisperTextContext = 448;
constexpr int kFftBins = 201;

struct WhisperTensor {
    std::string name;
    std::vector<std::int32_t> shape; // innermost first
    ggml_type type;
    Fill fill;
};

// The names must match those the whisper.cpp loader looks up. The list comes to 587 tensors: 7
// ahead of the encoder blocks, 15 for each of the 32 encoder layers, 4 ahead of the decoder blocks
// and 24 for each of the 4 decoder layers.
std::vector<WhisperTensor> whisperTensors()
{
    const int state = kWhisperState;
    const ggml_type weight = GGML_TYPE_Q5_0;
    std::vector<WhisperTensor> list{
        {"encoder.positional_embedding", {state, kWhisperAudioContext}, GGML_TYPE_F32, Fill::random},
        {"encoder.conv1.weight", {3, kWhisperMels, state}, GGML_TYPE_F16, Fill::random},
        {"encoder.conv1.bias", {1, state}, GGML_TYPE_F32, Fill::zeros},
        {"encoder.conv2.weight", {3, state, state}, GGML_TYPE_F16, Fill::random},
        {"encoder.conv2.bias", {1, state}, GGML_TYPE_F32, Fill::zeros},
        {"encoder.ln_post.weight", {state}, GGML_TYPE_F32, Fill::ones},
        {"encoder.ln_post.bias", {state}, GGML_TYPE_F32, Fill::zeros},
    };
    // Appends one attention block: prefix "encoder.blocks.0." and kind "attn" give names such as
    // "encoder.blocks.0.attn_ln.weight" and "encoder.blocks.0.attn.query.weight".
    const auto attention = [&](const std::string& prefix, const std::string& kind) {
        list.push_back({prefix + kind + "_ln.weight", {state}, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + kind + "_ln.bias", {state}, GGML_TYPE_F32, Fill::zeros});
        for (const char* projection : {"query", "key", "value", "out"}) {
            list.push_back(
                {prefix + kind + "." + projection + ".weight", {state, state}, weight, Fill::random});
            if (std::string(projection) != "key")
                list.push_back(
                    {prefix + kind + "." + projection + ".bias", {state}, GGML_TYPE_F32, Fill::random});
        }
    };
    // The feed-forward part widens the state four times, from 1280 to 5120, and narrows it back.
    // The name mlp.1 is skipped because it is the activation between the two, which has no
    // weights.
    const auto mlp = [&](const std::string& prefix) {
        list.push_back({prefix + "mlp_ln.weight", {state}, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + "mlp_ln.bias", {state}, GGML_TYPE_F32, Fill::zeros});
        list.push_back({prefix + "mlp.0.weight", {state, 4 * state}, weight, Fill::random});
        list.push_back({prefix + "mlp.0.bias", {4 * state}, GGML_TYPE_F32, Fill::random});
        list.push_back({prefix + "mlp.2.weight", {4 * state, state}, weight, Fill::random});
        list.push_back({prefix + "mlp.2.bias", {state}, GGML_TYPE_F32, Fill::random});
    };
    for (int layer = 0; layer < kWhisperEncoderLayers; ++layer) {
        const std::string prefix = "encoder.blocks." + std::to_string(layer) + ".";
        attention(prefix, "attn");
        mlp(prefix);
    }
    list.push_back(
        {"decoder.positional_embedding", {state, kWhisperTextContext}, GGML_TYPE_F32, Fill::random});
    list.push_back({"decoder.token_embedding.weight", {state, kWhisperVocabulary}, weight, Fill::random});
    list.push_back({"decoder.ln.weight", {state}, GGML_TYPE_F32, Fill::ones});
    list.push_back({"decoder.ln.bias", {state}, GGML_TYPE_F32, Fill::zeros});
    for (int layer = 0; layer < kWhisperDecoderLayers; ++layer) {
        const std::string prefix = "decoder.blocks." + std::to_string(layer) + ".";
        attention(prefix, "attn");
        attention(prefix, "cross_attn");
        mlp(prefix);
    }
    return list;
}

// Triangular filters on a linear frequency scale: the shape of the front end, not its tuning.
std::vector<float> melFilters()
{
    std::vector<float> filters(std::size_t(kWhisperMels) * kFftBins, 0.0f);
    for (int band = 0; band < kWhisperMels; ++band) {
        // Centres are as far apart as a triangle's half width, so each triangle ends where its
        // neighbours peak. Band 0 is centred at 200 / 129 = 1.55: bin 1 gets (1 - 0.55 / 1.55) /
        // 1.55, about 0.42, and bins from 4 up get 0.
        const double centre = double(band + 1) * (kFftBins - 1) / (kWhisperMels + 1);
        const double halfWidth = double(kFftBins - 1) / (kWhisperMels + 1);
        for (int bin = 0; bin < kFftBins; ++bin)
            filters[std::size_t(band) * kFftBins + std::size_t(bin)] =
                float(std::max(0.0, 1.0 - std::abs(bin - centre) / halfWidth) / halfWidth);
    }
    return filters;
}

// Writes raw values and remembers a failure: later writes are then skipped, so the caller may
// check ok() once after many calls. It keeps no buffer of its own, so its writes can be mixed with
// direct ones to the same file.
class BinaryOut {
public:
    explicit BinaryOut(QSaveFile& file) : m_file(file) {}
    void i32(std::int32_t value) { raw(&value, sizeof value); }
    void raw(const void* data, std::size_t size)
    {
        m_ok = m_ok && m_file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    }
    bool ok() const { return m_ok; }

private:
    QSaveFile& m_file;
    bool m_ok = true;
};

// --- clean-up model ----------------------------------------------------------------------------

constexpr int kEmbedding = 2560;
constexpr int kLayers = 36;
constexpr int kHeads = 32;
constexpr int kKeyValueHeads = 8;
constexpr int kHeadWidth = 128;
constexpr int kFeedForward = 9728;
constexpr int kVocabulary = 151936;
constexpr int kTrainedContext = 262144;
constexpr std::uint32_t kFileTypeQ4KM = 15; // llama.cpp's number for "Q4_K - Medium"

using GgufVocabulary::Token;
using enum GgufVocabulary::TokenType;

// The prompt's words cut into pieces of at most three letters (a space starts a word, as
// SentencePiece spells it), every shorter piece included so the tokenizer can build them.
std::vector<Token> cleanUpVocabulary(int& endOfTurn)
{
    // A token's id is its position in this list, so the order matters: the special tokens take ids
    // 0 to 4 and the byte tokens 5 to 260. The value of endOfTurn below is the position of
    // <|im_end|> and has to move with it.
    std::vector<Token> tokens{{"<unk>", 0.0f, Unknown},
                              {"<s>", 0.0f, Control},
                              {"</s>", 0.0f, Control},
                              {"<|im_start|>", 0.0f, Control},
                              {"<|im_end|>", 0.0f, Control}};
    endOfTurn = 4;
    for (int byte = 0; byte < 256; ++byte) {
        char hex[8] = {};
        std::snprintf(hex, sizeof hex, "<0x%02X>", byte);
        tokens.push_back({hex, 0.0f, Byte});
    }
    QString corpus = PostProcessorPrompt::instructions(QStringList{QStringLiteral("Kafka")});
    for (const PostProcessorPrompt::FewShot& pair : PostProcessorPrompt::fewShots())
        corpus += QLatin1Char(' ') + pair.input + QLatin1Char(' ') + pair.output;
    corpus += QStringLiteral(" ну давай встретимся завтра в пять и обсудим новый сервис user assistant");
    QSet<QString> seen;
    const QString space(QChar(0x2581));
    // Skips empty and repeated pieces and stops at the full size. The score is minus the id, so
    // pieces met earlier rank higher; the first one, the bare space mark, has id 261 and score
    // -261.
    const auto add = [&](const QString& piece) {
        if (!piece.isEmpty() && !seen.contains(piece) && int(tokens.size()) < kVocabulary) {
            seen.insert(piece);
            tokens.push_back({piece.toStdString(), -float(tokens.size()), Normal});
        }
    };
    add(space);
    for (const QString& word : corpus.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QString spaced = space + word;
        // With _ for the space mark, the word "in" offers _, i, n, then _i, in, then _in; those
        // already seen are dropped. A length greater than the spaced word's adds nothing.
        for (qsizetype length = 1; length <= 3; ++length)
            for (qsizetype from = 0; from + length <= spaced.size(); ++from)
                add(spaced.mid(from, length));
    }
    // Pieces no text can build, up to the real vocabulary's size.
    for (int filler = 0; int(tokens.size()) < kVocabulary; ++filler)
        tokens.push_back({"<filler " + std::to_string(filler) + ">", -1e9f, Normal});
    return tokens;
}

// Tells whether a layer's attn_v and ffn_down get Q6_K instead of Q4_K: the first eighth, the last
// eighth and every third layer between. With 36 layers and whole-number division these are 0 to 3,
// 31 to 35, and 6, 9 and so on up to 30, which makes 18.
bool moreBits(int layer)
{
    return layer < kLayers / 8 || layer >= 7 * kLayers / 8 || (layer - kLayers / 8) % 3 == 2;
}

struct GgufFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlFree {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

struct LlmTensor {
    std::string name;
    std::int64_t width;
    std::int64_t rows; // 1: a vector
    ggml_type type;
    Fill fill;
};

// A tensor's index here is also its index in the GGUF, which writeCleanUpModel relies on. There is
// no output.weight, so the engine uses the token embedding for the output too. Rows of a K type
// must be a multiple of 256 wide, which 2560, 4096 and 9728 are.
std::vector<LlmTensor> cleanUpTensors()
{
    std::vector<LlmTensor> list{
        {"token_embd.weight", kEmbedding, kVocabulary, GGML_TYPE_Q6_K, Fill::random},
        {"output_norm.weight", kEmbedding, 1, GGML_TYPE_F32, Fill::ones},
    };
    const std::int64_t queryWidth = kHeads * kHeadWidth;
    const std::int64_t keyValueWidth = kKeyValueHeads * kHeadWidth;
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        const ggml_type fine = moreBits(layer) ? GGML_TYPE_Q6_K : GGML_TYPE_Q4_K;
        list.push_back({prefix + "attn_norm.weight", kEmbedding, 1, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + "attn_q.weight", kEmbedding, queryWidth, GGML_TYPE_Q4_K, Fill::random});
        list.push_back({prefix + "attn_k.weight", kEmbedding, keyValueWidth, GGML_TYPE_Q4_K, Fill::random});
        list.push_back({prefix + "attn_v.weight", kEmbedding, keyValueWidth, fine, Fill::random});
        list.push_back({prefix + "attn_output.weight", queryWidth, kEmbedding, GGML_TYPE_Q4_K, Fill::random});
        list.push_back({prefix + "attn_q_norm.weight", kHeadWidth, 1, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + "attn_k_norm.weight", kHeadWidth, 1, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + "ffn_norm.weight", kEmbedding, 1, GGML_TYPE_F32, Fill::ones});
        list.push_back({prefix + "ffn_gate.weight", kEmbedding, kFeedForward, GGML_TYPE_Q4_K, Fill::random});
        list.push_back({prefix + "ffn_up.weight", kEmbedding, kFeedForward, GGML_TYPE_Q4_K, Fill::random});
        list.push_back({prefix + "ffn_down.weight", kFeedForward, kEmbedding, fine, Fill::random});
    }
    return list;
}

// Until finish() commits the file, everything written to it goes to a temporary one.
bool prepare(const QString& path, QSaveFile& file, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(error, QStringLiteral("cannot create %1").arg(QFileInfo(path).path()));
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    return true;
}

} // namespace

QString folder()
{
    const QString chosen = qEnvironmentVariable("MURLOWE_REALSIZE_MODELS");
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("murlowe/realsize-models"));
}

QString speechModelPath()
{
    return QDir(folder()).filePath(QStringLiteral("whisper-large-v3-turbo-shape-q5_0.bin"));
}

QString cleanUpModelPath()
{
    return QDir(folder()).filePath(QStringLiteral("qwen3-4b-shape-Q4_K_M.gguf"));
}

// Writes in the order the loader reads: magic, sizes, mel filters, vocabulary, then tensors to the
// end of the file. The format has no table of offsets, so a missing or extra field would shift
// everything after it.
bool writeSpeechModel(const QString& path, QString* error)
{
    // Only the path is checked, so after a change to the layout or the vocabulary the old file has
    // to be deleted to get a new one.
    if (QFileInfo::exists(path))
        return true;
    QSaveFile file;
    if (!prepare(path, file, error))
        return false;
    BinaryOut out(file);
    out.i32(GGML_FILE_MAGIC);
    // The quantisation version is packed above the file type; the loader separates them by
    // division and remainder.
    const int fileType = GGML_FTYPE_MOSTLY_Q5_0 + GGML_QNT_VERSION * GGML_QNT_VERSION_FACTOR;
    for (const int value :
         {kWhisperVocabulary, kWhisperAudioContext, kWhisperState, kWhisperHeads, kWhisperEncoderLayers,
          kWhisperTextContext, kWhisperState, kWhisperHeads, kWhisperDecoderLayers, kWhisperMels, fileType})
        out.i32(value);
    const std::vector<float> filters = melFilters();
    out.i32(kWhisperMels);
    out.i32(kFftBins);
    out.raw(filters.data(), filters.size() * sizeof(float));
    out.i32(kWhisperTextTokens);
    for (int token = 0; token < kWhisperTextTokens; ++token) {
        // The bytes first, then short made-up words.
        const std::string text = token < 256 ? std::string(1, char(token)) : " w" + std::to_string(token);
        out.i32(std::int32_t(text.size()));
        out.raw(text.data(), text.size());
    }
    RowSource rows;
    for (const WhisperTensor& tensor : whisperTensors()) {
        out.i32(std::int32_t(tensor.shape.size()));
        out.i32(std::int32_t(tensor.name.size()));
        out.i32(tensor.type);
        std::int64_t count = 1;
        for (const std::int32_t extent : tensor.shape) {
            out.i32(extent);
            count *= extent;
        }
        out.raw(tensor.name.data(), tensor.name.size());
        // Turns any shape into rows for writeRows. Convolution tensors, whose first extent is 3 or
        // 1, are cut by their last one: {3, 128, 1280} becomes 1280 rows of 384 values, and {1,
        // 1280} becomes 1280 rows of one. The others use the first extent, so {1280} is a single
        // row.
        const std::int64_t width = tensor.shape.front() == 3 || tensor.shape.front() == 1
                                       ? count / tensor.shape.back()
                                       : tensor.shape.front();
        if (!out.ok() || !writeRows(file, rows, tensor.type, width, count / width, tensor.fill))
            return fail(error, file.errorString());
    }
    return out.ok() ? finish(file, error) : fail(error, file.errorString());
}

// Describes the whole file in memory first, then writes the metadata, and after it the tensor data
// at the offsets gguf worked out.
bool writeCleanUpModel(const QString& path, QString* error)
{
    if (QFileInfo::exists(path))
        return true;
    int endOfTurn = 0;
    const std::vector<Token> tokens = cleanUpVocabulary(endOfTurn);
    const std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_empty());
    gguf_context* const g = gguf.get();
    gguf_set_val_str(g, "general.architecture", "qwen3");
    gguf_set_val_str(g, "general.name", "random weights of the clean-up model's shape");
    gguf_set_val_u32(g, "general.file_type", kFileTypeQ4KM);
    gguf_set_val_u32(g, "qwen3.context_length", kTrainedContext);
    gguf_set_val_u32(g, "qwen3.embedding_length", kEmbedding);
    gguf_set_val_u32(g, "qwen3.block_count", kLayers);
    gguf_set_val_u32(g, "qwen3.feed_forward_length", kFeedForward);
    gguf_set_val_u32(g, "qwen3.attention.head_count", kHeads);
    gguf_set_val_u32(g, "qwen3.attention.head_count_kv", kKeyValueHeads);
    gguf_set_val_u32(g, "qwen3.attention.key_length", kHeadWidth);
    gguf_set_val_u32(g, "qwen3.attention.value_length", kHeadWidth);
    gguf_set_val_f32(g, "qwen3.rope.freq_base", 5000000.0f);
    gguf_set_val_f32(g, "qwen3.attention.layer_norm_rms_epsilon", 1e-6f);

    GgufVocabulary::write(g, tokens,
                          {.end = std::uint32_t(endOfTurn), .endOfTurn = std::uint32_t(endOfTurn)});

    const std::vector<LlmTensor> layout = cleanUpTensors();
    // The last argument, no_alloc, keeps this to tensor headers: 398 of them and one spare, with
    // no room set aside for data.
    const std::unique_ptr<ggml_context, GgmlFree> shapes(
        ggml_init({(layout.size() + 1) * ggml_tensor_overhead(), nullptr, true}));
    for (const LlmTensor& tensor : layout) {
        ggml_tensor* made = tensor.rows == 1
                                ? ggml_new_tensor_1d(shapes.get(), tensor.type, tensor.width)
                                : ggml_new_tensor_2d(shapes.get(), tensor.type, tensor.width, tensor.rows);
        ggml_set_name(made, tensor.name.c_str());
        // Each offset follows from the sizes of the tensors added before, so the order must be
        // that of layout.
        gguf_add_tensor(g, made);
    }

    QSaveFile file;
    if (!prepare(path, file, error))
        return false;
    QByteArray meta(qsizetype(gguf_get_meta_size(g)), Qt::Uninitialized);
    gguf_get_meta_data(g, meta.data());
    const auto alignment = qint64(gguf_get_alignment(g));
    // Pads to the alignment, where the data section starts. With an alignment of 32, a size of 100
    // gets 28 more bytes; for a size of 96 the outer remainder turns 32 into 0.
    meta.append(QByteArray((alignment - meta.size() % alignment) % alignment, '\0'));
    if (file.write(meta) != meta.size())
        return fail(error, file.errorString());
    RowSource rows;
    for (std::size_t index = 0; index < layout.size(); ++index) {
        const LlmTensor& tensor = layout[index];
        const auto offset = qint64(gguf_get_tensor_offset(g, std::int64_t(index)));
        // Offsets count from the end of the padded metadata, and the gap is what alignment leaves
        // between tensors. A negative gap would mean the data so far had overrun the next tensor's
        // place, so writing stops.
        const qint64 padding = meta.size() + offset - file.pos();
        if (padding < 0 || file.write(QByteArray(padding, '\0')) != padding ||
            !writeRows(file, rows, tensor.type, tensor.width, tensor.rows, tensor.fill))
            return fail(error, file.errorString());
    }
    return finish(file, error);
}

} // namespace RealSizeModels
