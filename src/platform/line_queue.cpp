// The bounded queue of lines.
#include "platform/line_queue.h"

#include <utility>

void LineQueuePush(LineQueue* queue, std::string line) {
    if (queue->limit == 0) {
        queue->dropped++;
        return;
    }
    while (queue->lines.size() >= queue->limit) {
        queue->lines.pop_front();
        queue->dropped++;
    }
    queue->lines.push_back(std::move(line));
}

void LineQueueReturn(LineQueue* queue, std::string line) {
    if (queue->lines.size() >= queue->limit) {
        queue->dropped++;
        return;
    }
    queue->lines.push_front(std::move(line));
}

bool LineQueuePop(LineQueue* queue, std::string* line) {
    if (queue->lines.empty()) return false;
    *line = std::move(queue->lines.front());
    queue->lines.pop_front();
    return true;
}
