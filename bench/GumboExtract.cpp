// SPDX-License-Identifier: GPL-3.0-or-later
#include "GumboExtract.h"

#include <cstring>
#include <vector>

#include <gumbo.h>

namespace {

void Walk(const GumboNode *root, TPictureFinder &finder)
{
    struct TFrame {
        const GumboNode *Node;
        unsigned Next; // index of the next child to visit
    };
    std::vector<THtmlAttribute> attributes;
    std::vector<TFrame> stack{{root, 0}};
    bool started = false;
    while (!stack.empty()) {
        TFrame &top = stack.back();
        const GumboElement &element = top.Node->v.element;
        const char *name = gumbo_normalized_tagname(element.tag);
        if (!started) {
            attributes.clear();
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                attributes.push_back({QByteArrayView(a->name), QByteArrayView(a->value)});
            }
            const THtmlTag tag{QByteArrayView(name), false, &attributes};
            if (finder.StartTag(tag).WantText) {
                for (unsigned i = 0; i < element.children.length; ++i) {
                    const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
                    if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_COMMENT)
                        finder.Text(QByteArrayView(child->v.text.text));
                }
            }
        }
        started = false;
        while (top.Next < element.children.length &&
               static_cast<const GumboNode *>(element.children.data[top.Next])->type != GUMBO_NODE_ELEMENT)
            ++top.Next;
        if (top.Next < element.children.length) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[top.Next++]);
            stack.push_back({child, 0});
            continue;
        }
        finder.EndTag(QByteArrayView(name));
        stack.pop_back();
        started = true; // the parent goes on with its next child
    }
}

} // namespace

TExtractResult GumboExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level,
                                 const TExtractOptions &options)
{
    TPictureFinder finder(pageUrl, exts, level, options);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), size_t(page.size()));
    Walk(output->root, finder);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return finder.Finish();
}
