/*
 * Walks a program's linked list from its head, or from the node itself when head is null.
 */
#include "ProgramNode.h"

ProgramNode* ProgramNode::lastNode() const
{
    ProgramNode* n = head ? head : const_cast<ProgramNode*>(this);
    while (n->next)
        n = n->next;
    return n;
}

int ProgramNode::segmentCount() const
{
    const ProgramNode* n = head ? head : this;
    int count = 0;
    for (n = n->next; n; n = n->next)
        ++count;
    return count;
}
