// SPDX-License-Identifier: GPL-3.0-or-later
#include "GumboExtract.h"

#include <vector>

#include <gumbo.h>

namespace {

QByteArray Attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&element.attributes, name);
    return a ? QByteArray(a->value) : QByteArray();
}

QByteArray TextOf(const GumboNode *node)
{
    QByteArray out;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            out += child->v.text.text;
    }
    return out.trimmed();
}

} // namespace

TExtractResult GumboExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level)
{
    TExtractResult result;
    QByteArray list = exts.isEmpty() ? QByteArray(kFallbackAcceptedExts) : exts.toByteArray();
    if (!list.startsWith(';'))
        list.prepend(';');
    if (!list.endsWith(';'))
        list.append(';');

    auto add = [&](bool anchor, bool frame, const QByteArray &value) {
        const QByteArray url = ResolveUrl(pageUrl, value);
        const TUrlParts parts = SplitUrl(url);
        const bool isPage = parts.Extension.isEmpty() || IsPageExtension(parts.Extension);
        if ((anchor || frame) && isPage)
            AddUniqueLink(&result.PageLinks, url, level);
        else if (!frame && !parts.Document.toLower().startsWith("mailto:") && IsAcceptedExt(parts.Extension, list))
            AddUniqueLink(&result.FileLinks, url, level);
    };

    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), size_t(page.size()));
    std::vector<const GumboNode *> stack{output->root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement &element = node->v.element;
        switch (element.tag) {
        case GUMBO_TAG_A:
            add(true, false, Attribute(element, "href"));
            break;
        case GUMBO_TAG_FRAME:
            add(false, true, Attribute(element, "src"));
            break;
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_EMBED:
            add(false, false, Attribute(element, "src"));
            break;
        case GUMBO_TAG_TITLE:
            result.Title = TextOf(node);
            break;
        default:
            break;
        }
        // Children in reverse so that links come out in document order.
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return result;
}
