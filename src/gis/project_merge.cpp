#include "gis/project_merge.h"

#include <QRegularExpression>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace vantrel::gis {

namespace {

// Where an element's text lies in the project's text: from its '<' to past its end.
struct Span {
  qsizetype start = -1, end = -1;
  QString of(const QString& text) const { return text.mid(start, end - start); }
};

struct MapLayer {
  QString id, source, name;
  Span span;
};

struct TreeLayer {
  QString id;
  Span span, startTag;
};

struct Parsed {
  bool saved = false;
  std::vector<MapLayer> layers;
  std::vector<TreeLayer> tree;  // in the tree's order, top first
  qsizetype layersEnd = -1;     // the start of </projectlayers>
  qsizetype treeEnd = -1;       // the start of the root group's closing tag
};

// The layers a Vantrel export made: "vantrel_layer_...", "vantrel_labels_...", "vantrel_sheet_...", and those of
// earlier versions ("points_vantrel_0001").
bool exportsOwn(const QString& id) {
  static const QRegularExpression earlier(QStringLiteral("_vantrel_\\d{4}$"));
  return id.startsWith(QLatin1String("vantrel_")) || earlier.match(id).hasMatch();
}

// An XML text's entities replaced.
QString unescaped(QStringView text) {
  QXmlStreamReader x(QStringLiteral("<a>") + text.toString() + QStringLiteral("</a>"));
  x.readNextStartElement();
  return x.readElementText();
}

// A tag of the text: its name, where it lies, whether it closes, opens and closes (<a/>).
struct Tag {
  QString name;
  Span span;
  bool closing = false, empty = false;
};

// The next element tag from `from` on (comments, CDATA, the declaration and the doctype
// passed over); none at the end.
std::optional<Tag> nextTag(const QString& text, qsizetype from) {
  for (qsizetype at = text.indexOf(QLatin1Char('<'), from); at >= 0; at = text.indexOf(QLatin1Char('<'), at + 1)) {
    const QStringView rest = QStringView(text).mid(at);
    if (rest.startsWith(QLatin1String("<!--"))) {
      at = text.indexOf(QLatin1String("-->"), at);
      if (at < 0) return std::nullopt;
      continue;
    }
    if (rest.startsWith(QLatin1String("<![CDATA["))) {
      at = text.indexOf(QLatin1String("]]>"), at);
      if (at < 0) return std::nullopt;
      continue;
    }
    if (rest.startsWith(QLatin1String("<?")) || rest.startsWith(QLatin1String("<!"))) continue;
    // A tag ends at the first '>' outside quotes.
    qsizetype end = at + 1;
    QChar quote;
    for (; end < text.size(); ++end) {
      const QChar c = text[end];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        quote = c;
      } else if (c == QLatin1Char('>')) {
        break;
      }
    }
    if (end >= text.size()) return std::nullopt;
    Tag t;
    t.span = {at, end + 1};
    t.closing = text[at + 1] == QLatin1Char('/');
    t.empty = text[end - 1] == QLatin1Char('/');
    qsizetype n = at + (t.closing ? 2 : 1);
    qsizetype e = n;
    while (e < end && !text[e].isSpace() && text[e] != QLatin1Char('/')) ++e;
    t.name = text.mid(n, e - n);
    return t;
  }
  return std::nullopt;
}

// An attribute of a start tag; "" for none.
QString attributeOf(const QString& tag, const QString& name) {
  const QRegularExpression re(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
  const auto m = re.match(tag);
  return m.hasMatch() ? unescaped(m.captured(1)) : QString();
}

// Reads where the project's layers and its layer tree lie (a text QGIS or the export wrote,
// checked first to be well-formed XML).
std::optional<Parsed> parse(const QString& text, QString* why) {
  QXmlStreamReader check(text);
  while (!check.atEnd()) check.readNext();
  if (check.hasError()) {
    *why = check.errorString();
    return std::nullopt;
  }
  Parsed p;
  std::vector<std::pair<QString, qsizetype>> open;  // the elements open, and where each starts
  MapLayer* layer = nullptr;
  for (auto t = nextTag(text, 0); t; t = nextTag(text, t->span.end)) {
    const QString tag = t->span.of(text);
    if (t->closing) {
      const qsizetype depth = static_cast<qsizetype>(open.size());
      if (depth == 3 && layer && t->name == QLatin1String("maplayer")) layer->span.end = t->span.end, layer = nullptr;
      if (depth == 2 && t->name == QLatin1String("projectlayers")) p.layersEnd = t->span.start;
      if (depth == 2 && t->name == QLatin1String("layer-tree-group") && p.treeEnd < 0) p.treeEnd = t->span.start;
      if (t->name == QLatin1String("layer-tree-layer") && !p.tree.empty() && p.tree.back().span.end < 0) p.tree.back().span.end = t->span.end;
      if (!open.empty()) open.pop_back();
      continue;
    }
    const qsizetype depth = static_cast<qsizetype>(open.size()) + 1;
    if (depth == 1 && !attributeOf(tag, QStringLiteral("saveDateTime")).isEmpty()) p.saved = true;
    if (depth == 3 && open[1].first == QLatin1String("projectlayers") && t->name == QLatin1String("maplayer")) {
      p.layers.push_back({{}, {}, {}, {t->span.start, t->empty ? t->span.end : -1}});
      layer = t->empty ? nullptr : &p.layers.back();
    } else if (layer && depth == 4 && (t->name == QLatin1String("id") || t->name == QLatin1String("datasource") ||
                                       t->name == QLatin1String("layername"))) {
      const qsizetype close = text.indexOf(QLatin1String("</"), t->span.end);
      const QString value = t->empty || close < 0 ? QString() : unescaped(QStringView(text).mid(t->span.end, close - t->span.end));
      (t->name == QLatin1String("id") ? layer->id : t->name == QLatin1String("datasource") ? layer->source : layer->name) = value;
    } else if (t->name == QLatin1String("layer-tree-layer") && depth >= 3 && open[1].first == QLatin1String("layer-tree-group")) {
      p.tree.push_back({attributeOf(tag, QStringLiteral("id")), {t->span.start, t->empty ? t->span.end : -1}, t->span});
    }
    if (!t->empty) open.emplace_back(t->name, t->span.start);
  }
  if (p.layersEnd < 0) {
    *why = QStringLiteral("no layers");
    return std::nullopt;
  }
  return p;
}

// An attribute's value within a start tag, set (the tag as QGIS or the export wrote it).
QString withAttribute(QString tag, const QString& name, const QString& value) {
  const QRegularExpression attribute(QStringLiteral("\\s%1=\"[^\"]*\"").arg(QRegularExpression::escape(name)));
  const QString set = QStringLiteral(" %1=\"%2\"").arg(name, value.toHtmlEscaped());
  if (attribute.match(tag).hasMatch()) return tag.replace(attribute, set);
  const qsizetype close = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
  return tag.insert(close, set);
}

QString elementText(const QString& name, const QString& value) {
  return QStringLiteral("<%1>%2</%1>").arg(name, value.toHtmlEscaped());
}

struct Edit {
  qsizetype start, end;
  QString text;
  size_t order = 0;  // made in this order
};

}  // namespace

std::optional<ProjectContents> projectContents(const QString& qgs, QString* why) {
  const auto p = parse(qgs, why);
  if (!p) return std::nullopt;
  ProjectContents c;
  c.savedInQgis = p->saved;
  for (const MapLayer& l : p->layers) (exportsOwn(l.id) ? c.exportLayers : c.userLayers) << l.name;
  return c;
}

std::optional<QString> mergeProject(const QString& old, const QString& fresh, const QStringList& ownNames, QString* why) {
  const auto o = parse(old, why);
  const auto f = parse(fresh, why);
  if (!o || !f) return std::nullopt;
  std::vector<Edit> edits;
  std::vector<QString> placed(f->layers.size());  // the old id each fresh layer takes
  // The fresh layer of an old one: by its id, or for an earlier version's id ("points_vantrel_0001"),
  // by its data source and the table its id was made of (its layer of labels had the same source).
  static const QRegularExpression earlier(QStringLiteral("^(.*)_vantrel_\\d{4}$"));
  auto freshOf = [&](const MapLayer& l) -> int {
    const auto m = earlier.match(l.id);
    for (size_t i = 0; i < f->layers.size(); ++i) {
      const MapLayer& n = f->layers[i];
      if (n.id == l.id) return static_cast<int>(i);
      if (m.hasMatch() && n.source == l.source &&
          (n.id == QStringLiteral("vantrel_layer_") + m.captured(1) || n.id == QStringLiteral("vantrel_sheet_") + m.captured(1)))
        return static_cast<int>(i);
    }
    return -1;
  };
  auto treeOf = [](const Parsed& p, const QString& id) {
    std::vector<const TreeLayer*> out;
    for (const TreeLayer& t : p.tree)
      if (t.id == id) out.push_back(&t);
    return out;
  };
  for (const MapLayer& l : o->layers) {
    if (!exportsOwn(l.id)) continue;
    const int i = freshOf(l);
    if (i < 0 || !placed[static_cast<size_t>(i)].isEmpty()) {
      // The export makes it no longer (an earlier version's layer of labels, a sheet gone).
      edits.push_back({l.span.start, l.span.end, {}});
      for (const TreeLayer* t : treeOf(*o, l.id)) edits.push_back({t->span.start, t->span.end, {}});
      continue;
    }
    const MapLayer& n = f->layers[static_cast<size_t>(i)];
    placed[static_cast<size_t>(i)] = l.id;
    // A name the user gave it stays; the export's own follows the survey's language.
    const QString name = ownNames.contains(l.name) ? n.name : l.name;
    QString text = n.span.of(fresh);
    text.replace(elementText(QStringLiteral("id"), n.id), elementText(QStringLiteral("id"), l.id));
    text.replace(elementText(QStringLiteral("layername"), n.name), elementText(QStringLiteral("layername"), name));
    edits.push_back({l.span.start, l.span.end, text});
    for (const TreeLayer* t : treeOf(*o, l.id))
      edits.push_back({t->startTag.start, t->startTag.end,
                       withAttribute(withAttribute(t->startTag.of(old), QStringLiteral("name"), name), QStringLiteral("source"), n.source)});
  }
  // The export's new layers: into the project, and into the tree beside the layer that
  // follows them in the export's own tree (the bottom where none does).
  for (size_t i = 0; i < f->layers.size(); ++i) {
    if (!placed[i].isEmpty()) continue;
    const MapLayer& n = f->layers[i];
    edits.push_back({o->layersEnd, o->layersEnd, n.span.of(fresh)});
    const auto own = treeOf(*f, n.id);
    if (own.empty()) continue;
    qsizetype at = o->treeEnd;
    const auto self = std::find_if(f->tree.begin(), f->tree.end(), [&](const TreeLayer& x) { return &x == own.front(); });
    for (auto t = std::next(self); t != f->tree.end() && at == o->treeEnd; ++t)
      for (size_t k = 0; k < f->layers.size(); ++k)
        if (f->layers[k].id == t->id && !placed[k].isEmpty())
          if (const auto there = treeOf(*o, placed[k]); !there.empty()) at = there.front()->span.start;
    if (at < 0) continue;
    edits.push_back({at, at, own.front()->span.of(fresh)});
  }
  // From the end of the text back, so that each edit's place still holds: at one place a
  // replacement first, then what goes before it, the last made first so that they stand in
  // the order they were made.
  for (size_t i = 0; i < edits.size(); ++i) edits[i].order = i;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    if (a.start != b.start) return a.start > b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.order > b.order;
  });
  QString out = old;
  for (const Edit& e : edits) out.replace(e.start, e.end - e.start, e.text);
  return out;
}

}  // namespace vantrel::gis
