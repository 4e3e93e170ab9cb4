/*
 * Supplies the technical terms from a JSON array on disk, or from the compiled-in list when that
 * array cannot be used. current() reads first, then either cleans what it got or tries to seed the
 * file and falls back. The terms from disk are not cached here.
 */
#include "Murlowe/engines/TechLexicon.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/base/Unicode.h"
#include "Murlowe/platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <optional>

namespace TechLexicon {
namespace {

// Keeps the order and the first spelling of a repeated term: " Docker ", "docker" and "" give just
// "Docker".
QStringList sanitize(const QStringList& terms)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& raw : terms) {
        const QString term = raw.trimmed();
        if (term.isEmpty() || seen.contains(Unicode::lowercased(term)))
            continue;
        seen.insert(Unicode::lowercased(term));
        kept.append(term);
    }
    return kept;
}

// The file's array of strings; nothing when it is missing or anything else.
std::optional<QStringList> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A syntax error leaves the document null, so broken JSON and a top-level object both end
    // here.
    if (!document.isArray())
        return std::nullopt;
    QStringList terms;
    for (const QJsonValue& value : document.array()) {
        // One entry of another type rejects the whole file: ["git", 5] gives nothing, not a list
        // with "git" alone.
        if (!value.isString())
            return std::nullopt;
        terms.append(value.toString());
    }
    return terms;
}

// Without the file the built-in list serves; the user only loses the file to edit, once said.
void seedDefaultFile(const QString& path)
{
    // current() also comes here when the file exists but could not be read or parsed; this check
    // keeps the user's text from being overwritten.
    if (QFileInfo::exists(path))
        return;
    QString why;
    if (!AtomicFile::write(path, JsonWriter::write(QJsonArray::fromStringList(builtinDefault())), &why))
        SystemLog::warningOnce(QStringLiteral("Murlowe: %1 not created — %2").arg(path, why));
}

} // namespace

const QStringList& builtinDefault()
{
    // Built on the first call and then shared by reference. current() returns it without
    // sanitize(), so new entries must be added already trimmed and without repeats. The same list
    // is written to the seeded file.
    static const QStringList terms = {
        "JavaScript",
        "TypeScript",
        "Python",
        "Swift",
        "Kotlin",
        "Golang",
        "Rust",
        "Node.js",
        "Deno",
        "Bun",
        "React",
        "useState",
        "useEffect",
        "useMemo",
        "useRef",
        "Next.js",
        "Vue",
        "Svelte",
        "SwiftUI",
        "Tailwind",
        "Vite",
        "Webpack",
        "FastAPI",
        "Django",
        "Flask",
        "Express",
        "NestJS",
        "GraphQL",
        "REST",
        "WebSocket",
        "gRPC",
        "OpenAPI",
        "Docker",
        "Kubernetes",
        "Nginx",
        "Caddy",
        "Terraform",
        "Ansible",
        "GitHub",
        "GitLab",
        "CI/CD",
        "Linux",
        "Ubuntu",
        "PostgreSQL",
        "SQLite",
        "MySQL",
        "Redis",
        "MongoDB",
        "ClickHouse",
        "AWS",
        "Yandex Cloud",
        "S3",
        "Object Storage",
        "npm",
        "pnpm",
        "yarn",
        "pip",
        "uv",
        "brew",
        "git",
        "ssh",
        "curl",
        "async/await",
        "JSON",
        "YAML",
        "env",
        "Whisper",
        "Qt Creator",
        "GigaAM",
        "CoreML",
        "ONNX",
        "LLM",
        "API",
        "merge",
        "commit",
        "pull request",
        "deploy",
        "rollback",
        "endpoint",
        "backend",
        "frontend",
        "фронтенд",
        "бэкенд",
        "деплой",
        "коммит",
    };
    return terms;
}

QStringList current()
{
    const QString path = QDir(ConfigStore::directory()).filePath(fileName);
    // An empty array is a valid file: the result is then an empty list, not the built-in one.
    if (const std::optional<QStringList> terms = read(path))
        return sanitize(*terms);
    seedDefaultFile(path);
    // The fallback does not depend on the seeding, so a failed write still gives a full list.
    return builtinDefault();
}

} // namespace TechLexicon
